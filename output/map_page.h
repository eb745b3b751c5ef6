#pragma once
// The map page: one HTML file that holds Leaflet, the page's own script and
// style (map_page.js, map_page.css) and the data, and needs nothing from the
// network but its map tiles. Served by hovi map, or written to keep.

#include "output/map_content.h"
#include "platform/durable_file.h"

#include <string>

enum MapPageKind {
    MAP_PAGE_SERVED,  // from hovi's loopback server: tiles and photos through it
    MAP_PAGE_FILE,    // a file of its own: tiles straight from the server, photos as file: addresses
};

struct MapPageOptions {
    MapPageKind kind = MAP_PAGE_SERVED;
    std::string tileServer;    // the tile server's {z}/{x}/{y} address; empty: no tiles
    bool openStreetMap = true; // the tiles are OpenStreetMap's: their attribution
    std::string leafletScript; // leaflet.js and leaflet.css, as readLeaflet gives them
    std::string leafletStyle;
    double toleranceMetres = 2.0;  // how far a drawn line may stray from the points
};

// Where the served page asks for tiles, photos and their previews.
constexpr const char* SERVED_TILE_PATH = "tiles/{z}/{x}/{y}.png";
constexpr const char* SERVED_PHOTO_PATH = "photo/";
constexpr const char* SERVED_PREVIEW_PATH = "preview/";

// Debian's libjs-leaflet.
constexpr const char* LEAFLET_FOLDER = "/usr/share/javascript/leaflet";

// Reads leaflet.js and leaflet.css from folder; false with *error naming the
// file and what to do.
bool readLeaflet(const std::string& folder, MapPageOptions* options, std::string* error);

// The whole page.
std::string mapPageText(const MapContent& content, const MapPageOptions& options);

// Writes the page to path, private (0600), whole or not at all.
DurableResult writeMapPage(const std::string& path, const std::string& page);
