#pragma once
// Which tile server the map takes its tiles from: map-tiles= in hovi.conf,
// a {z}/{x}/{y} address or "none"; OpenStreetMap's standard tiles when the
// line is not there.

#include <string>

constexpr const char* OPENSTREETMAP_TILES = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

struct TileSource {
    std::string address;         // with {z}, {x} and {y}; empty: no tiles
    bool openStreetMap = false;  // OpenStreetMap's own servers: their attribution
};

// The source for a map-tiles value ("" when the file has no such line).
// False with *problem saying what is wrong: only http:// or https://
// addresses holding {z}, {x} and {y} are taken.
bool tileSourceOf(const std::string& value, TileSource* source, std::string* problem);

// The address of one tile.
std::string tileAddress(const TileSource& source, int z, int x, int y);
