// The tools' one error style and the verbosity levels over two streams.
#include "tools/common/messages.h"

#include <cstdint>
#include <cstring>

namespace duskwind {

namespace {

// The length of the valid UTF-8 sequence of a printable character at text[at] (U+00A0 on; the
// C1 controls U+0080..U+009F are not printable), or 0.
std::size_t printableSequence(const std::string& text, std::size_t at) {
    // Where char is signed, a byte such as 0xC3 would read as negative and miss every range below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // C0 and C1 could only start overlong forms of ASCII, and F5 upwards only codes past U+10FFFF,
    // so neither is taken as a lead. The mask keeps the lead's payload bits.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // counts as invalid.
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        code = code << 6 | (byte(at + k) & 0x3Fu);
    }
    // Indexed by length: the smallest code that needs that many bytes. E0 80 AF decodes to 0x2F,
    // below 0x800, and is refused as overlong; surrogates are refused too.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0) return 0;
    return length;
}

void printLine(std::FILE* to, const std::string& line) {
    std::fputs(shownText(line).c_str(), to);
    std::fputc('\n', to);
    // Flushing each line keeps it from waiting in the buffer when the stream is a file or a pipe,
    // so lines on the two streams come out in the order they were printed.
    std::fflush(to);
}

// Several lines, each shown on its own, so that a newline of the caller's stays one.
void printLines(std::FILE* to, const std::string& text) {
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        printLine(to, text.substr(start, end - start));
        start = end + 1;
    }
    // The rest after the last newline is printed even when empty, so "a\n" gives "a" and a blank
    // line, and an empty text gives one blank line.
    printLine(to, text.substr(start));
}

// The parts are joined raw; printLine escapes the finished line once, so escaping here as well
// could double backslashes.
std::string prefixed(const Messages& messages, const std::string& subject, const std::string& text) {
    std::string line = messages.tool;
    line += ": ";
    if (!subject.empty()) {
        line += subject;
        line += ": ";
    }
    return line + text;
}

}  // namespace

void printError(const Messages& messages, const std::string& subject, const std::string& reason) {
    // printLine rather than printLines: a newline inside the subject or reason is shown as \n and
    // the error stays one line.
    printLine(messages.errors, prefixed(messages, subject, reason));
}

void printUsageError(const Messages& messages, const std::string& message) {
    printLine(messages.errors, prefixed(messages, "", message));
    printLine(messages.errors, prefixed(messages, "", "try --help"));
}

void printWarning(const Messages& messages, const std::string& subject, const std::string& text) {
    if (messages.verbosity != Verbosity::quiet) {
        printLine(messages.errors, prefixed(messages, subject, "warning: " + text));
    }
}

void printInfo(const Messages& messages, const std::string& line) {
    if (messages.verbosity != Verbosity::quiet) {
        printLines(messages.info, line);
    }
}

void printDetail(const Messages& messages, const std::string& line) {
    if (messages.verbosity == Verbosity::verbose) {
        printLines(messages.info, line);
    }
}

void printAnswer(const Messages& messages, const std::string& line) { printLines(messages.info, line); }

std::size_t printableUtf8Length(const std::string& text, std::size_t at) { return printableSequence(text, at); }

// The first pass only decides whether anything needs escaping; the second builds the escaped copy.
// A path such as C:\songs therefore comes back with its single backslash, unless some other byte
// in it forces escapes.
std::string shownText(const std::string& text) {
    bool plain = true;
    for (std::size_t k = 0; k < text.size() && plain;) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++k;
        } else if (const std::size_t length = printableSequence(text, k); length > 0) {
            k += length;
        } else {
            plain = false;
        }
    }
    if (plain) return text;
    std::string shown;
    for (std::size_t k = 0; k < text.size();) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte >= 0x20 && byte < 0x7F) {
            // Doubled only in escaped text, where a literal backslash followed by n must differ
            // from the escape of a newline.
            if (byte == '\\') shown += '\\';
            shown += static_cast<char>(byte);
            ++k;
            continue;
        }
        if (const std::size_t length = printableSequence(text, k); length > 0) {
            shown.append(text, k, length);
            k += length;
            continue;
        }
        switch (byte) {
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        case '\r': shown += "\\r"; break;
        case 0x1B: shown += "\\e"; break;
        default: {
            char escape[8];
            // Two hex digits every time, so a digit that follows in the text is not read as part
            // of the escape; with the terminator this takes 5 of the 8 bytes.
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
        }
        // Only the offending byte is consumed, so a printable character right after a broken lead
        // byte is still shown as itself.
        ++k;
    }
    return shown;
}

// The returned string is a copy, so a later strerror call that reuses the C library's buffer
// cannot change it.
std::string systemReason(int errorNumber) { return std::strerror(errorNumber); }

}  // namespace duskwind
