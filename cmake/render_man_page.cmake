# Writes a man page from its source with the project's version filled in (@VERSION@):
#   cmake -DSOURCE=page.1.in -DOUTPUT=page.1 -DVERSION=1.0.0 -P render_man_page.cmake
configure_file("${SOURCE}" "${OUTPUT}" @ONLY)
