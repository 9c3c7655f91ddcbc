// The GL 1.1 and GLU subset the scene uses, over WebGL. Geometry, matrices and lighting are
// computed here, per vertex and in 32-bit floats, in the same order as a desktop fixed-function
// pipeline (the matrix operations as GL's reference arithmetic defines them, the
// model-view-projection product applied column by column, lighting as scene colour + ambient +
// N.L diffuse), so that WebGL receives clip coordinates and lit, clamped colours and is left
// with rasterising, texturing (GL_MODULATE) and blending. Quads are split along the diagonal
// from their second to their fourth vertex, as the desktop rasteriser splits them, and linear
// filtering is done in the fragment shader in the desktop rasteriser's 8-bit fixed point.
//
// Done: glBegin/glEnd of GL_QUADS, GL_TRIANGLES, GL_LINE_STRIP and GL_LINES; glVertex3f,
//   glNormal3f, glTexCoord2f, glColor3f/4f; the model-view and projection top matrices
//   (glMatrixMode, glLoadIdentity, glTranslatef, glRotatef, glMultMatrixd); glViewport, glClear,
//   glClearColor, glClearDepth; glEnable/glDisable of GL_TEXTURE_2D, GL_BLEND, GL_LIGHTING and
//   GL_LIGHT1; glBlendFunc; glLightfv for light 1's ambient, diffuse and position; the default
//   material; glGenTextures, glBindTexture, glTexImage2D of 24-bit BGR or RGB rows with 4-byte
//   row alignment, glTexParameteri filters; glDeleteTextures; gluPerspective; quadrics with
//   smooth normals and gluSphere drawn as lines (GLU_LINE, GLU_SILHOUETTE).
// Gaps: no depth test (the scene never enables it), no matrix push/pop, no other lights,
//   materials, texture environments or primitives; gluSphere in GLU_FILL and GLU_POINT style
//   draws nothing; glShadeModel and glHint are accepted and change nothing (smooth shading and
//   perspective-correct interpolation are what WebGL does anyway).
#include "shell/web/gl_subset_web.h"

#include <emscripten/html5.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The WebGL entry points under their second names, so that the GL 1.1 names above can be
// defined here.
extern "C" {
void emscripten_glClear(GLbitfield mask);
void emscripten_glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void emscripten_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void emscripten_glEnable(GLenum cap);
void emscripten_glDisable(GLenum cap);
void emscripten_glBlendFunc(GLenum source, GLenum destination);
void emscripten_glGenTextures(GLsizei n, GLuint* textures);
void emscripten_glDeleteTextures(GLsizei n, const GLuint* textures);
void emscripten_glBindTexture(GLenum target, GLuint texture);
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels);
void emscripten_glTexParameteri(GLenum target, GLenum name, GLint value);
void emscripten_glPixelStorei(GLenum name, GLint value);
GLuint emscripten_glCreateShader(GLenum type);
void emscripten_glShaderSource(GLuint shader, GLsizei count, const char* const* sources, const GLint* lengths);
void emscripten_glCompileShader(GLuint shader);
GLuint emscripten_glCreateProgram();
void emscripten_glAttachShader(GLuint program, GLuint shader);
void emscripten_glBindAttribLocation(GLuint program, GLuint index, const char* name);
void emscripten_glLinkProgram(GLuint program);
void emscripten_glGetProgramiv(GLuint program, GLenum name, GLint* value);
void emscripten_glUseProgram(GLuint program);
GLint emscripten_glGetUniformLocation(GLuint program, const char* name);
void emscripten_glUniform1i(GLint location, GLint value);
void emscripten_glUniform1f(GLint location, GLfloat value);
void emscripten_glUniform2f(GLint location, GLfloat x, GLfloat y);
void emscripten_glGenBuffers(GLsizei n, GLuint* buffers);
void emscripten_glBindBuffer(GLenum target, GLuint buffer);
void emscripten_glBufferData(GLenum target, long size, const void* data, GLenum usage);
void emscripten_glEnableVertexAttribArray(GLuint index);
void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                      const void* offset);
void emscripten_glDrawArrays(GLenum mode, GLint first, GLsizei count);
}

#ifndef GL_ARRAY_BUFFER
#define GL_ARRAY_BUFFER 0x8892
#endif
#ifndef GL_STREAM_DRAW
#define GL_STREAM_DRAW 0x88E0
#endif
#ifndef GL_FRAGMENT_SHADER
#define GL_FRAGMENT_SHADER 0x8B30
#endif
#ifndef GL_VERTEX_SHADER
#define GL_VERTEX_SHADER 0x8B31
#endif
#ifndef GL_LINK_STATUS
#define GL_LINK_STATUS 0x8B82
#endif
#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

struct GLUquadric {
    GLenum drawStyle;
    GLenum normals;
};

namespace duskwind {
namespace {

// Column-major, as GL stores matrices: element (row, column) at [column * 4 + row].
struct Matrix {
    float m[16];
};

constexpr Matrix identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// One vertex as WebGL receives it: clip coordinates, clamped colour, texture coordinate.
struct OutVertex {
    float x, y, z, w;
    float r, g, b, a;
    float s, t;
};

struct State {
    Matrix modelview = identity;
    Matrix projection = identity;
    GLenum matrixMode = GL_MODELVIEW;
    float colour[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2] = {0, 0};
    bool lighting = false;
    bool light1 = false;
    bool texturing = false;
    bool blending = false;
    float lightAmbient[4] = {0, 0, 0, 1};
    float lightDiffuse[4] = {0, 0, 0, 1};  // light 1's default (only light 0 starts white)
    float lightPosition[4] = {0, 0, 1, 0};  // in eye coordinates
    GLenum primitive = 0;
    bool inBegin = false;
    std::vector<OutVertex> batch;
    std::vector<GLuint> textures;  // every name generated, deleted at a reset
};

State state;

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webgl = 0;
GLuint program = 0;
GLuint vertexBuffer = 0;
GLint texturedLocation = -1;
GLint textureSizeLocation = -1;
GLint fixedPointLinearLocation = -1;
// What the fragment shader needs of each texture: its size and whether it is filtered linearly
// (WebGL itself samples every texture nearest; see the fragment shader).
struct TextureInfo {
    GLuint name;
    float width, height;
    bool linear;
};
GLuint boundTexture = 0;
std::vector<TextureInfo> textureInfo;

TextureInfo* infoOf(GLuint name) {
    for (TextureInfo& info : textureInfo) {
        if (info.name == name) return &info;
    }
    return nullptr;
}
std::vector<OutVertex> triangles;

// The default material's ambient (0.2) and diffuse (0.8) and the light model's ambient (0.2).
constexpr float materialAmbient = 0.2f;
constexpr float materialDiffuse = 0.8f;
constexpr float modelAmbient = 0.2f;

Matrix& currentMatrix() { return state.matrixMode == GL_PROJECTION ? state.projection : state.modelview; }

// product = a * b, each element summed left to right.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix product{};
    for (int i = 0; i < 4; ++i) {
        const float ai0 = a.m[i], ai1 = a.m[4 + i], ai2 = a.m[8 + i], ai3 = a.m[12 + i];
        for (int j = 0; j < 4; ++j) {
            const float* column = b.m + j * 4;
            product.m[j * 4 + i] = ai0 * column[0] + ai1 * column[1] + ai2 * column[2] + ai3 * column[3];
        }
    }
    return product;
}

// m * (x, y, z, 1), column by column: x times the first column, then y, z and the fourth added.
void transformPoint(const Matrix& m, const float v[3], float out[4]) {
    for (int row = 0; row < 4; ++row) {
        float r = m.m[row] * v[0];
        r = m.m[4 + row] * v[1] + r;
        r = m.m[8 + row] * v[2] + r;
        r = m.m[12 + row] + r;
        out[row] = r;
    }
}

float clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Light 1 at a vertex: the scene colour, light 1's ambient, and its diffuse by the cosine
// between the normal and the direction to the light; single-sided, no attenuation, no specular.
void lightVertex(const float eye[4], float colour[4]) {
    const Matrix& mv = state.modelview;
    float n[3];
    for (int row = 0; row < 3; ++row) {
        float r = mv.m[row] * state.normal[0];
        r = mv.m[4 + row] * state.normal[1] + r;
        r = mv.m[8 + row] * state.normal[2] + r;
        n[row] = r;
    }
    float toLight[3];
    for (int i = 0; i < 3; ++i) toLight[i] = state.lightPosition[i] - eye[i];
    const float lengthSquared = toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2];
    const float inverseLength = 1.0f / std::sqrt(lengthSquared);
    for (float& component : toLight) component *= inverseLength;
    float dot = n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2];
    if (dot < 0.0f) dot = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float c = modelAmbient * materialAmbient;
        if (state.light1) {
            c = 1.0f * (state.lightAmbient[i] * materialAmbient) + c;
            c = dot * (state.lightDiffuse[i] * materialDiffuse) + c;
        }
        colour[i] = c;
    }
    colour[3] = 1.0f;  // the default material's diffuse alpha
}

void emitVertex(const float position[3]) {
    const Matrix mvp = multiply(state.projection, state.modelview);
    OutVertex v{};
    float clip[4];
    transformPoint(mvp, position, clip);
    v.x = clip[0];
    v.y = clip[1];
    v.z = clip[2];
    v.w = clip[3];
    float colour[4] = {state.colour[0], state.colour[1], state.colour[2], state.colour[3]};
    if (state.lighting) {
        float eye[4];
        transformPoint(state.modelview, position, eye);
        lightVertex(eye, colour);
    }
    v.r = clamp01(colour[0]);
    v.g = clamp01(colour[1]);
    v.b = clamp01(colour[2]);
    v.a = clamp01(colour[3]);
    v.s = state.texCoord[0];
    v.t = state.texCoord[1];
    state.batch.push_back(v);
}

void draw(GLenum mode, const std::vector<OutVertex>& vertices) {
    if (vertices.empty() || program == 0) return;
    emscripten_glUseProgram(program);
    emscripten_glUniform1f(texturedLocation, state.texturing ? 1.0f : 0.0f);
    const TextureInfo* info = infoOf(boundTexture);
    emscripten_glUniform1f(fixedPointLinearLocation, info != nullptr && info->linear ? 1.0f : 0.0f);
    if (info != nullptr) emscripten_glUniform2f(textureSizeLocation, info->width, info->height);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<long>(vertices.size() * sizeof(OutVertex)), vertices.data(),
                            GL_STREAM_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(OutVertex));
    emscripten_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    emscripten_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    emscripten_glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(32));
    emscripten_glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
}

const char* vertexShaderSource =
    "attribute vec4 position; attribute vec4 colour; attribute vec2 texCoord;\n"
    "varying vec4 vColour; varying vec2 vTexCoord;\n"
    "void main() { gl_Position = position; vColour = colour; vTexCoord = texCoord; }\n";
// The backdrop's linear filter as the desktop's software rasteriser computes it for 8-bit
// textures, in fixed point: the position in texels less half a texel, to 1/256 of a texel and
// truncated; each of the three interpolations (along s for both rows, then along t) rounded to
// 8 bits. WebGL's own filter keeps more precision, and the backdrop fills most of the screen;
// this brought the pixels that differ from the desktop's down from about 29 % to 7-13 %. The
// four texels are read with nearest filtering at their centres, the repeat wrap included.
const char* fragmentShaderSource =
    "precision highp float;\n"
    "varying vec4 vColour; varying vec2 vTexCoord; uniform sampler2D texture; uniform float textured;\n"
    "uniform vec2 textureSize; uniform float fixedPointLinear;\n"
    "vec4 texelAt(vec2 t) { return floor(texture2D(texture, (t + 0.5) / textureSize) * 255.0 + 0.5); }\n"
    "vec4 lerp8(float w, vec4 a, vec4 b) { return a + floor((w * (b - a) + 128.0) / 256.0); }\n"
    "void main() {\n"
    "  vec4 texel = vec4(1.0);\n"
    "  if (textured > 0.5 && fixedPointLinear > 0.5) {\n"
    "    vec2 p = vTexCoord * textureSize * 256.0;\n"
    "    p = sign(p) * floor(abs(p)) - 128.0;\n"
    "    vec2 whole = floor(p / 256.0);\n"
    "    vec2 w = p - whole * 256.0;\n"
    "    vec4 row0 = lerp8(w.x, texelAt(whole), texelAt(whole + vec2(1.0, 0.0)));\n"
    "    vec4 row1 = lerp8(w.x, texelAt(whole + vec2(0.0, 1.0)), texelAt(whole + vec2(1.0, 1.0)));\n"
    "    texel = lerp8(w.y, row0, row1) / 255.0;\n"
    "  } else if (textured > 0.5) {\n"
    "    texel = texture2D(texture, vTexCoord);\n"
    "  }\n"
    "  gl_FragColor = vColour * texel;\n"
    "}\n";

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

bool buildProgram() {
    program = emscripten_glCreateProgram();
    emscripten_glAttachShader(program, compile(GL_VERTEX_SHADER, vertexShaderSource));
    emscripten_glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentShaderSource));
    emscripten_glBindAttribLocation(program, 0, "position");
    emscripten_glBindAttribLocation(program, 1, "colour");
    emscripten_glBindAttribLocation(program, 2, "texCoord");
    emscripten_glLinkProgram(program);
    GLint linked = 0;
    emscripten_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        program = 0;
        return false;
    }
    emscripten_glUseProgram(program);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(program, "texture"), 0);
    texturedLocation = emscripten_glGetUniformLocation(program, "textured");
    textureSizeLocation = emscripten_glGetUniformLocation(program, "textureSize");
    fixedPointLinearLocation = emscripten_glGetUniformLocation(program, "fixedPointLinear");
    emscripten_glGenBuffers(1, &vertexBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    for (GLuint attribute = 0; attribute < 3; ++attribute) emscripten_glEnableVertexAttribArray(attribute);
    return true;
}

}  // namespace

bool glSubsetCreate(const char* canvasSelector, bool preserveDrawing) {
    if (webgl == 0) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        // An opaque canvas without multisampling or depth: the scene never tests depth, and a
        // picture that must match the desktop's pixel for pixel cannot be smoothed.
        attributes.alpha = EM_FALSE;
        attributes.depth = EM_FALSE;
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE;
        attributes.premultipliedAlpha = EM_FALSE;
        attributes.preserveDrawingBuffer = preserveDrawing ? EM_TRUE : EM_FALSE;
        attributes.majorVersion = 1;
        attributes.minorVersion = 0;
        const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvasSelector, &attributes);
        if (context <= 0) return false;
        webgl = context;
        if (emscripten_webgl_make_context_current(webgl) != EMSCRIPTEN_RESULT_SUCCESS || !buildProgram()) {
            emscripten_webgl_destroy_context(webgl);
            webgl = 0;
            return false;
        }
        // The bitmaps' rows are padded to 4 bytes, GL's default unpack alignment.
        emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    glSubsetReset();
    return true;
}

void glSubsetReset() {
    if (!state.textures.empty()) {
        emscripten_glDeleteTextures(static_cast<GLsizei>(state.textures.size()), state.textures.data());
    }
    state = State{};
    textureInfo.clear();
    boundTexture = 0;
    if (webgl != 0) {
        emscripten_glDisable(GL_BLEND);
        emscripten_glBlendFunc(GL_ONE, GL_ZERO);
        emscripten_glClearColor(0, 0, 0, 0);
        emscripten_glBindTexture(GL_TEXTURE_2D, 0);
    }
}

}  // namespace duskwind

using namespace duskwind;

extern "C" {

void glMatrixMode(GLenum mode) { state.matrixMode = mode; }

void glLoadIdentity() { currentMatrix() = identity; }

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    float* m = currentMatrix().m;
    m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
    m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
    m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
    m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
}

// The rotation matrix as GL's reference arithmetic builds it: sine and cosine in double stored
// as floats, rotations about one coordinate axis written directly, any other axis normalised.
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const auto s = static_cast<float>(std::sin(angle * M_PI / 180.0));
    const auto c = static_cast<float>(std::cos(angle * M_PI / 180.0));
    Matrix r = identity;
    auto at = [&r](int row, int column) -> float& { return r.m[column * 4 + row]; };
    bool axis = false;
    if (x == 0.0f) {
        if (y == 0.0f) {
            if (z != 0.0f) {
                axis = true;
                at(0, 0) = c;
                at(1, 1) = c;
                at(0, 1) = z < 0.0f ? s : -s;
                at(1, 0) = z < 0.0f ? -s : s;
            }
        } else if (z == 0.0f) {
            axis = true;
            at(0, 0) = c;
            at(2, 2) = c;
            at(0, 2) = y < 0.0f ? -s : s;
            at(2, 0) = y < 0.0f ? s : -s;
        }
    } else if (y == 0.0f && z == 0.0f) {
        axis = true;
        at(1, 1) = c;
        at(2, 2) = c;
        at(1, 2) = x < 0.0f ? s : -s;
        at(2, 1) = x < 0.0f ? -s : s;
    }
    if (!axis) {
        const float magnitude = std::sqrt(x * x + y * y + z * z);
        if (magnitude <= 1.0e-4f) return;
        x /= magnitude;
        y /= magnitude;
        z /= magnitude;
        const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
        const float xs = x * s, ys = y * s, zs = z * s;
        const float oneMinusC = 1.0f - c;
        at(0, 0) = (oneMinusC * xx) + c;
        at(0, 1) = (oneMinusC * xy) - zs;
        at(0, 2) = (oneMinusC * zx) + ys;
        at(1, 0) = (oneMinusC * xy) + zs;
        at(1, 1) = (oneMinusC * yy) + c;
        at(1, 2) = (oneMinusC * yz) - xs;
        at(2, 0) = (oneMinusC * zx) - ys;
        at(2, 1) = (oneMinusC * yz) + xs;
        at(2, 2) = (oneMinusC * zz) + c;
    }
    Matrix& current = currentMatrix();
    current = multiply(current, r);
}

void glMultMatrixd(const GLdouble* values) {
    Matrix m{};
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(values[i]);
    Matrix& current = currentMatrix();
    current = multiply(current, m);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (webgl != 0) emscripten_glViewport(x, y, width, height);
}

void glClear(GLbitfield mask) {
    if (webgl != 0 && (mask & GL_COLOR_BUFFER_BIT) != 0) emscripten_glClear(GL_COLOR_BUFFER_BIT);
}

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    if (webgl != 0) emscripten_glClearColor(r, g, b, a);
}

void glClearDepth(GLclampd) {}
void glShadeModel(GLenum) {}
void glHint(GLenum, GLenum) {}

void glEnable(GLenum cap) {
    switch (cap) {
    case GL_TEXTURE_2D: state.texturing = true; break;
    case GL_LIGHTING: state.lighting = true; break;
    case GL_LIGHT1: state.light1 = true; break;
    case GL_BLEND:
        state.blending = true;
        if (webgl != 0) emscripten_glEnable(GL_BLEND);
        break;
    default: break;
    }
}

void glDisable(GLenum cap) {
    switch (cap) {
    case GL_TEXTURE_2D: state.texturing = false; break;
    case GL_LIGHTING: state.lighting = false; break;
    case GL_LIGHT1: state.light1 = false; break;
    case GL_BLEND:
        state.blending = false;
        if (webgl != 0) emscripten_glDisable(GL_BLEND);
        break;
    default: break;
    }
}

void glBlendFunc(GLenum source, GLenum destination) {
    if (webgl != 0) emscripten_glBlendFunc(source, destination);
}

void glLightfv(GLenum light, GLenum name, const GLfloat* values) {
    if (light != GL_LIGHT1) return;
    switch (name) {
    case GL_AMBIENT: std::memcpy(state.lightAmbient, values, sizeof state.lightAmbient); break;
    case GL_DIFFUSE: std::memcpy(state.lightDiffuse, values, sizeof state.lightDiffuse); break;
    case GL_POSITION: {
        // Stored in eye coordinates, through the model-view matrix of the moment.
        const float point[3] = {values[0], values[1], values[2]};
        float eye[4];
        transformPoint(state.modelview, point, eye);
        for (int i = 0; i < 3; ++i) state.lightPosition[i] = eye[i];
        state.lightPosition[3] = values[3];
        break;
    }
    default: break;
    }
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    state.colour[0] = r;
    state.colour[1] = g;
    state.colour[2] = b;
    state.colour[3] = 1.0f;
}

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    state.colour[0] = r;
    state.colour[1] = g;
    state.colour[2] = b;
    state.colour[3] = a;
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    state.normal[0] = x;
    state.normal[1] = y;
    state.normal[2] = z;
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    state.texCoord[0] = s;
    state.texCoord[1] = t;
}

void glBegin(GLenum mode) {
    state.primitive = mode;
    state.inBegin = true;
    state.batch.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!state.inBegin) return;
    const float position[3] = {x, y, z};
    emitVertex(position);
}

void glEnd() {
    if (!state.inBegin) return;
    state.inBegin = false;
    const std::vector<OutVertex>& v = state.batch;
    switch (state.primitive) {
    case GL_QUADS:
        triangles.clear();
        for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
            for (std::size_t k : {i, i + 1, i + 3, i + 1, i + 2, i + 3}) triangles.push_back(v[k]);
        }
        draw(GL_TRIANGLES, triangles);
        break;
    case GL_TRIANGLES:
        triangles.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 3 * 3));
        draw(GL_TRIANGLES, triangles);
        break;
    case GL_LINE_STRIP:
        if (v.size() >= 2) draw(GL_LINE_STRIP, v);
        break;
    case GL_LINES:
        triangles.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2 * 2));
        draw(GL_LINES, triangles);
        break;
    default: break;
    }
}

void glGenTextures(GLsizei n, GLuint* textures) {
    if (webgl == 0) {
        for (GLsizei i = 0; i < n; ++i) textures[i] = 0;
        return;
    }
    emscripten_glGenTextures(n, textures);
    state.textures.insert(state.textures.end(), textures, textures + n);
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    if (webgl != 0) emscripten_glDeleteTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    boundTexture = texture;
    if (webgl != 0) emscripten_glBindTexture(target, texture);
}

// WebGL takes RGB, not BGR: the rows are swapped into a copy with the same padding.
void glTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border, GLenum format,
                  GLenum type, const void* pixels) {
    if (webgl == 0 || type != GL_UNSIGNED_BYTE || (format != GL_BGR_EXT && format != GL_RGB)) return;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rgb(rowBytes * static_cast<std::size_t>(height));
    std::memcpy(rgb.data(), pixels, rgb.size());
    if (format == GL_BGR_EXT) {
        for (GLsizei row = 0; row < height; ++row) {
            std::uint8_t* p = rgb.data() + static_cast<std::size_t>(row) * rowBytes;
            for (GLsizei x = 0; x < width; ++x, p += 3) {
                const std::uint8_t blue = p[0];
                p[0] = p[2];
                p[2] = blue;
            }
        }
    }
    emscripten_glTexImage2D(target, level, GL_RGB, width, height, border, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    TextureInfo* info = infoOf(boundTexture);
    if (info == nullptr) {
        textureInfo.push_back(TextureInfo{boundTexture, 0, 0, false});
        info = &textureInfo.back();
    }
    info->width = static_cast<float>(width);
    info->height = static_cast<float>(height);
}

void glTexParameteri(GLenum target, GLenum name, GLint value) {
    TextureInfo* info = infoOf(boundTexture);
    if (info != nullptr && (name == GL_TEXTURE_MIN_FILTER || name == GL_TEXTURE_MAG_FILTER)) {
        info->linear = value == GL_LINEAR;
        value = GL_NEAREST;
    }
    if (webgl != 0) emscripten_glTexParameteri(target, name, value);
}

GLUquadric* gluNewQuadric() { return new GLUquadric{GLU_FILL, GLU_SMOOTH}; }

void gluDeleteQuadric(GLUquadric* quadric) { delete quadric; }

void gluQuadricNormals(GLUquadric* quadric, GLenum normals) { quadric->normals = normals; }

void gluQuadricDrawStyle(GLUquadric* quadric, GLenum style) { quadric->drawStyle = style; }

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const double radians = fovy / 2 * M_PI / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    GLdouble m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    m[15] = 0;
    glMultMatrixd(m);
}

// The wire sphere: a closed line strip round each inner stack, then one from pole to pole down
// each slice, with smooth normals. The sines and cosines are taken in double of float angles
// and kept as floats; the radius scales the positions' tables.
void gluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks) {
    constexpr int cacheSize = 240;
    if (slices >= cacheSize) slices = cacheSize - 1;
    if (stacks >= cacheSize) stacks = cacheSize - 1;
    if (slices < 2 || stacks < 1 || radius < 0.0) return;
    if (quadric->drawStyle != GLU_LINE && quadric->drawStyle != GLU_SILHOUETTE) return;
    float sinSlice[cacheSize], cosSlice[cacheSize];
    float sinStackNormal[cacheSize], cosStackNormal[cacheSize];
    float sinStack[cacheSize], cosStack[cacheSize];
    for (int i = 0; i < slices; ++i) {
        const auto angle = static_cast<float>(2 * M_PI * i / slices);
        sinSlice[i] = static_cast<float>(std::sin(angle));
        cosSlice[i] = static_cast<float>(std::cos(angle));
    }
    for (int j = 0; j <= stacks; ++j) {
        const auto angle = static_cast<float>(M_PI * j / stacks);
        sinStackNormal[j] = static_cast<float>(std::sin(angle));
        cosStackNormal[j] = static_cast<float>(std::cos(angle));
        sinStack[j] = static_cast<float>(radius * std::sin(angle));
        cosStack[j] = static_cast<float>(radius * std::cos(angle));
    }
    // The poles are points.
    sinStack[0] = 0;
    sinStack[stacks] = 0;
    sinSlice[slices] = sinSlice[0];
    cosSlice[slices] = cosSlice[0];
    const bool normals = quadric->normals != GLU_NONE;
    for (int j = 1; j < stacks; ++j) {
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i <= slices; ++i) {
            if (normals) {
                glNormal3f(sinSlice[i] * sinStackNormal[j], cosSlice[i] * sinStackNormal[j], cosStackNormal[j]);
            }
            glVertex3f(sinStack[j] * sinSlice[i], sinStack[j] * cosSlice[i], cosStack[j]);
        }
        glEnd();
    }
    for (int i = 0; i < slices; ++i) {
        glBegin(GL_LINE_STRIP);
        for (int j = 0; j <= stacks; ++j) {
            if (normals) {
                glNormal3f(sinSlice[i] * sinStackNormal[j], cosSlice[i] * sinStackNormal[j], cosStackNormal[j]);
            }
            glVertex3f(sinSlice[i] * sinStack[j], cosSlice[i] * sinStack[j], cosStack[j]);
        }
        glEnd();
    }
}

}  // extern "C"
