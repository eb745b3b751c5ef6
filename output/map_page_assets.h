#pragma once
// The page's own script and style, map_page.js and map_page.css, built in
// (zero-terminated).

extern const unsigned char MAP_PAGE_SCRIPT[];
extern const unsigned char MAP_PAGE_STYLE[];
