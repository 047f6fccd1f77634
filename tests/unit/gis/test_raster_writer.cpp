/*
 * A grid of 3 x 2 cells goes through gis::RasterWriter and is read back with GDAL, and writers
 * that fail or are never committed are checked to leave no file. The order of use is constructor
 * with a layout, write_rows with the index of the first row, then commit.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gis/gis_error.h"
#include "gis/raster_writer.h"
#include "tests/support/temp_dir.h"

namespace {

const gis::RasterLayout SMALL{.width = 3,
                              .height = 2,
                              .geotransform = {10.0, 0.25, 0.0, 46.0, 0.0, -0.125},
                              .nodata = -9999.0};

TEST(RasterWriter, RowsGeotransformNodataAndCrs) {
  TempDir dir;
  const std::string path = dir.file("grid.tif");
  {
    gis::RasterWriter w(path, SMALL);
    // Row 1 is written before row 0 on purpose; the read-back below must still give them in grid
    // order.
    w.write_rows(1, std::vector<float>{4.5f, -9999.0f, 6.0f});
    w.write_rows(0, std::vector<float>{1.0f, 2.0f, 3.25f});
    w.commit();
  }
  GDALDataset* ds = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER);
  ASSERT_TRUE(ds);
  EXPECT_EQ(ds->GetRasterXSize(), 3);
  EXPECT_EQ(ds->GetRasterYSize(), 2);
  double gt[6];
  ASSERT_EQ(ds->GetGeoTransform(gt), CE_None);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(gt[i], SMALL.geotransform[i]) << i;
  GDALRasterBand* band = ds->GetRasterBand(1);
  EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
  int has = 0;
  EXPECT_EQ(band->GetNoDataValue(&has), -9999.0);
  EXPECT_TRUE(has);
  std::vector<float> v(6);
  ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 3, 2, v.data(), 3, 2, GDT_Float32, 0, 0, nullptr),
            CE_None);
  EXPECT_EQ(v, (std::vector<float>{1.0f, 2.0f, 3.25f, 4.5f, -9999.0f, 6.0f}));
  ASSERT_TRUE(ds->GetSpatialRef());
  EXPECT_STREQ(ds->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
  GDALClose(ds);
  // One entry in the folder means that neither a working file nor a side file is left next to the
  // grid.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(RasterWriter, FailuresLeaveNothing) {
  TempDir dir;
  {
    gis::RasterWriter w(dir.file("a.tif"), SMALL);
    w.write_rows(0, std::vector<float>{1, 2, 3});
    // With a height of 2 the valid rows are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(w.write_rows(2, std::vector<float>{1, 2, 3}), gis::Error);
  }
  gis::RasterLayout empty = SMALL;
  empty.width = 0;
  EXPECT_THROW(gis::RasterWriter(dir.file("b.tif"), empty), gis::Error);
  dir.write("c.tif", "old");
  EXPECT_THROW(gis::RasterWriter(dir.file("c.tif"), SMALL), gis::Error);
  {
    gis::RasterWriter w(dir.file("d.tif"), SMALL);  // never committed
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  // The file that was there before is kept, and the three other names leave no trace.
  EXPECT_EQ(names, std::vector<std::string>{"c.tif"});
}

}  // namespace
