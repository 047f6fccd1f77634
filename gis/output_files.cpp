/*
 * Turns a driver name and an output path into the bare names of companion files, some built on the
 * full file name and some on its stem. A driver without a rule here gets only the .aux.xml name.
 */
#include "gis/output_files.h"

#include <array>
#include <filesystem>

namespace gis {

std::vector<std::string> side_files(const std::string& driver, const std::string& output) {
  const std::filesystem::path p(output);
  const std::string name = p.filename().string();
  const std::string stem = p.stem().string();
  // GDAL's own side file of any dataset: its auxiliary metadata.
  std::vector<std::string> files{name + ".aux.xml"};
  auto with_stem = [&](std::initializer_list<const char*> exts) {
    for (const char* e : exts) {
      const std::string f = stem + e;
      // The output is not its own side file: for roads.shp the stem is roads, so .shp gives
      // roads.shp and is left out, while .shx gives roads.shx and is kept.
      if (f != name) files.push_back(f);
    }
  };
  if (driver == "ESRI Shapefile") {
    with_stem({".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qpj"});
    files.push_back(stem + ".shp.xml");
  } else if (driver == "GPKG" || driver == "SQLite") {
    for (const char* e : {"-wal", "-shm", "-journal"}) files.push_back(name + e);
  } else if (driver == "GML" || driver == "NAS") {
    with_stem({".xsd", ".gfs"});
  } else if (driver == "CSV") {
    with_stem({".csvt"});
  } else if (driver == "MapInfo File") {
    with_stem({".tab", ".dat", ".map", ".id", ".ind", ".mif", ".mid"});
  } else if (driver == "GTiff") {
    files.push_back(name + ".ovr");
    with_stem({".tfw", ".wld"});
  } else if (driver == "DXF" || driver == "DGN") {
    // one file
  }
  return files;
}

}  // namespace gis
