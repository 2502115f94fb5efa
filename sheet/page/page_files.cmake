# The page's files, each as url|file|type (all UTF-8): the one list that the build's
# dependencies and embed_page.cmake both read.
set(ORINSHEET_PAGE_FILES
  "/|index.html|text/html"
  "/sheet.css|sheet.css|text/css"
  "/sheet.js|sheet.js|text/javascript")
