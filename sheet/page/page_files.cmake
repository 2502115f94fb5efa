# The page's files, each as url|file|type (all UTF-8): the one list that the build's
# dependencies and embed_page.cmake both read.
set(ORINSHEET_PAGE_FILES
  "/|index.html|text/html"
  "/sheet.css|sheet.css|text/css"
  "/main.js|main.js|text/javascript"
  "/cells.js|cells.js|text/javascript"
  "/charts.js|charts.js|text/javascript"
  "/dom.js|dom.js|text/javascript"
  "/formula_bar.js|formula_bar.js|text/javascript"
  "/grid.js|grid.js|text/javascript"
  "/net.js|net.js|text/javascript"
  "/points.js|points.js|text/javascript"
  "/scroll.js|scroll.js|text/javascript"
  "/state.js|state.js|text/javascript"
  "/status.js|status.js|text/javascript"
  "/stream.js|stream.js|text/javascript")
