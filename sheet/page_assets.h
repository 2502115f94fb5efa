// The page's files, built into the program (generated from sheet/page by embed_page.cmake).
#ifndef ORINSHEET_PAGE_ASSETS_H
#define ORINSHEET_PAGE_ASSETS_H

#include <cstddef>

namespace orinsheet {

struct PageAsset {
    const char* path;         // as requested, "/main.js"
    const char* contentType;  // without its charset: every file is UTF-8
    const unsigned char* data;
    std::size_t size;
};

extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;

}  // namespace orinsheet

#endif
