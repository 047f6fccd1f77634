// make_dataset: writes a synthetic contour dataset (BASE.hdr, BASE.atr, BASE.bin).
//
// The terrain is a tilted plain with a few Gaussian hills, a valley trough and a gentle
// ripple, sampled on a grid; its contours at a constant interval come from marching
// squares, stitched into polylines (closed rings, and open lines ending at the area's
// edge), subdivided evenly when more points are asked for, and cut into segments of a
// bounded number of points as a digitiser would store them. The same seed and options
// always give the same files. `--profile overshoot` writes instead north-south lines
// whose crossings with any latitude are a flat run at one level beside a steep step, the
// kind of profile that makes a cubic spline overshoot.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset_writer.h"

namespace {

constexpr const char* USAGE =
    "Usage: make_dataset --out BASE [options]\n"
    "Writes BASE.hdr, BASE.atr and BASE.bin: synthetic terrain contours.\n"
    "\n"
    "  --seed N            terrain seed (default 1)\n"
    "  --points N          about N points in all, by subdividing the contours evenly\n"
    "                      (default: the contours as traced, some tens of thousands)\n"
    "  --grid N            terrain samples per side (default 120)\n"
    "  --interval Z        contour interval (default 25)\n"
    "  --segment-points N  most points in one segment (default 50, at most 32767)\n"
    "  --area S N W E      latitudes S..N and longitudes W..E in degrees\n"
    "                      (default 45.0 45.5 10.0 10.7)\n"
    "  --profile overshoot north-south contours whose profile along any latitude is a\n"
    "                      flat run of crossings at one level beside a steep step\n";

struct Options {
  std::string out;
  std::uint32_t seed = 1;
  long long points = 0;  // 0: as traced
  int grid = 120;
  int interval = 25;
  int segment_points = 50;
  double south = 45.0, north = 45.5, west = 10.0, east = 10.7;
  bool overshoot = false;
};

using LatLon = DatasetPoint;

struct Polyline {
  std::int32_t z;
  std::vector<LatLon> points;
};

// A small generator of our own, so that the same seed gives the same terrain everywhere.
class Random {
 public:
  explicit Random(std::uint32_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double uniform(double lo, double hi) {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return lo + (hi - lo) * static_cast<double>(s_ >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t s_;
};

// Heights over the unit square (u east, v north), in metres.
class Terrain {
 public:
  explicit Terrain(std::uint32_t seed) {
    Random r(seed);
    const int hills = 4;
    for (int i = 0; i < hills; ++i) {
      hills_.push_back({r.uniform(0.15, 0.85), r.uniform(0.15, 0.85), r.uniform(160, 420),
                        r.uniform(0.06, 0.14)});
    }
    const double a = r.uniform(0.1, 0.4), b = r.uniform(0.5, 0.9);
    valley_ = {0.0, a, 1.0, b};
    phase_ = {r.uniform(0, 6.283), r.uniform(0, 6.283)};
  }

  double operator()(double u, double v) const {
    double z = 300 + 120 * u - 60 * v;
    for (const Hill& h : hills_) {
      const double d2 = (u - h.u) * (u - h.u) + (v - h.v) * (v - h.v);
      z += h.height * std::exp(-d2 / (2 * h.width * h.width));
    }
    // The valley: a trough along a line across the area.
    const double du = valley_[2] - valley_[0], dv = valley_[3] - valley_[1];
    const double t =
        std::clamp(((u - valley_[0]) * du + (v - valley_[1]) * dv) / (du * du + dv * dv), 0.0, 1.0);
    const double eu = u - (valley_[0] + t * du), ev = v - (valley_[1] + t * dv);
    z -= 180 * std::exp(-(eu * eu + ev * ev) / (2 * 0.045 * 0.045));
    z += 18 * std::sin(9 * u + phase_[0]) * std::cos(7 * v + phase_[1]);
    return z;
  }

 private:
  struct Hill {
    double u, v, height, width;
  };
  std::vector<Hill> hills_;
  std::array<double, 4> valley_{};
  std::array<double, 2> phase_{};
};

// Contours of a sampled field by marching squares, stitched into polylines.
class ContourTracer {
 public:
  ContourTracer(const Options& o, const Terrain& terrain) : o_(o), n_(o.grid) {
    z_.resize(static_cast<std::size_t>(n_ + 1) * (n_ + 1));
    for (int j = 0; j <= n_; ++j) {
      for (int i = 0; i <= n_; ++i) z_[index(i, j)] = terrain(double(i) / n_, double(j) / n_);
    }
  }

  std::vector<Polyline> trace() {
    const auto [lo, hi] = std::minmax_element(z_.begin(), z_.end());
    std::vector<Polyline> out;
    for (long long level = static_cast<long long>(std::ceil(*lo / o_.interval)) * o_.interval;
         static_cast<double>(level) <= *hi; level += o_.interval) {
      trace_level(static_cast<double>(level), out);
    }
    return out;
  }

 private:
  std::size_t index(int i, int j) const { return static_cast<std::size_t>(j) * (n_ + 1) + i; }
  // Edge ids: horizontal edges (i, j)-(i+1, j) first, then vertical ones (i, j)-(i, j+1).
  int hedge(int i, int j) const { return j * n_ + i; }
  int vedge(int i, int j) const { return n_ * (n_ + 1) + j * (n_ + 1) + i; }
  int edges() const { return 2 * n_ * (n_ + 1); }

  LatLon crossing(int edge, double level) const {
    int i0, j0, i1, j1;
    if (edge < n_ * (n_ + 1)) {
      i0 = edge % n_;
      j0 = edge / n_;
      i1 = i0 + 1;
      j1 = j0;
    } else {
      const int e = edge - n_ * (n_ + 1);
      i0 = e % (n_ + 1);
      j0 = e / (n_ + 1);
      i1 = i0;
      j1 = j0 + 1;
    }
    const double z0 = z_[index(i0, j0)], z1 = z_[index(i1, j1)];
    const double t = (level - z0) / (z1 - z0);
    const double u = (i0 + t * (i1 - i0)) / n_, v = (j0 + t * (j1 - j0)) / n_;
    return {static_cast<float>(o_.south + v * (o_.north - o_.south)),
            static_cast<float>(o_.west + u * (o_.east - o_.west))};
  }

  void trace_level(double level, std::vector<Polyline>& out) {
    // Pieces of the contour inside each cell, as pairs of the edges they join.
    std::vector<std::array<int, 2>> pieces;
    for (int j = 0; j < n_; ++j) {
      for (int i = 0; i < n_; ++i) {
        const bool a = z_[index(i, j)] >= level, b = z_[index(i + 1, j)] >= level;
        const bool c = z_[index(i + 1, j + 1)] >= level, d = z_[index(i, j + 1)] >= level;
        const int bottom = hedge(i, j), right = vedge(i + 1, j), top = hedge(i, j + 1),
                  left = vedge(i, j);
        const int code = a | b << 1 | c << 2 | d << 3;
        if (code == 0 || code == 15) continue;
        if (code == 5 || code == 10) {
          const double centre = (z_[index(i, j)] + z_[index(i + 1, j)] + z_[index(i + 1, j + 1)] +
                                 z_[index(i, j + 1)]) /
                                4;
          // The corners on the other side of the centre are cut off.
          if ((code == 5) == (centre >= level)) {
            pieces.push_back({bottom, right});
            pieces.push_back({top, left});
          } else {
            pieces.push_back({left, bottom});
            pieces.push_back({right, top});
          }
          continue;
        }
        std::array<int, 2> p{};
        int k = 0;
        if (a != b) p[k++] = bottom;
        if (b != c) p[k++] = right;
        if (c != d) p[k++] = top;
        if (d != a) p[k++] = left;
        pieces.push_back(p);
      }
    }
    // Each edge joins at most two pieces; chains start at edges with one (the area's
    // edge), and what is left closes on itself.
    std::vector<std::array<int, 2>> at(edges(), {-1, -1});
    for (int p = 0; p < static_cast<int>(pieces.size()); ++p) {
      for (int e : pieces[p]) (at[e][0] < 0 ? at[e][0] : at[e][1]) = p;
    }
    std::vector<bool> used(pieces.size(), false);
    auto follow = [&](int piece, int from_edge) {
      Polyline line{static_cast<std::int32_t>(level), {crossing(from_edge, level)}};
      int edge = from_edge;
      while (piece >= 0 && !used[piece]) {
        used[piece] = true;
        edge = pieces[piece][0] == edge ? pieces[piece][1] : pieces[piece][0];
        line.points.push_back(crossing(edge, level));
        piece = at[edge][0] == piece ? at[edge][1] : at[edge][0];
      }
      if (line.points.size() >= 2) out.push_back(std::move(line));
    };
    for (int e = 0; e < edges(); ++e) {
      if (at[e][0] >= 0 && at[e][1] < 0 && !used[at[e][0]]) follow(at[e][0], e);
    }
    for (int p = 0; p < static_cast<int>(pieces.size()); ++p) {
      if (!used[p]) follow(p, pieces[p][0]);
    }
  }

  const Options& o_;
  const int n_;
  std::vector<double> z_;
};

// North-south contours: a flat run of crossings at one level, then a steep step up to a
// plateau, each line gently wavy but crossing every latitude once.
std::vector<Polyline> overshoot_lines(const Options& o) {
  const double width = o.east - o.west;
  struct Line {
    double u;
    std::int32_t z;
  };
  std::vector<Line> lines;
  for (int k = 0; k < 5; ++k) lines.push_back({0.08 + 0.08 * k, 100});  // the flat run
  for (int k = 1; k <= 8; ++k)
    lines.push_back({0.42 + 0.012 * k, 100 + o.interval * k});  // the step
  for (int k = 1; k <= 3; ++k) lines.push_back({0.55 + 0.12 * k, 100 + o.interval * 8});
  std::vector<Polyline> out;
  const int n = std::max(2, o.grid * 4);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    Polyline line{lines[l].z, {}};
    for (int j = 0; j <= n; ++j) {
      const double v = double(j) / n;
      // The same wobble for every line, so that no two of them cross.
      const double u = lines[l].u + 0.004 * std::sin(6.283 * 2 * v);
      line.points.push_back({static_cast<float>(o.south + v * (o.north - o.south)),
                             static_cast<float>(o.west + u * width)});
    }
    out.push_back(std::move(line));
  }
  return out;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_dataset: %s\n", what.c_str());
  std::exit(1);
}

// Writes the polylines, each subdivided so that the whole holds about `points` points,
// cut into segments of at most segment_points points that share their cut points.
void write_dataset(const Options& o, const std::vector<Polyline>& lines) {
  long long traced = 0, edges = 0;
  for (const Polyline& l : lines) {
    traced += static_cast<long long>(l.points.size());
    edges += static_cast<long long>(l.points.size()) - 1;
  }
  // Points added along the edges: extra / edges per edge, spread evenly.
  const double extra_per_edge =
      o.points > traced && edges > 0 ? double(o.points - traced) / double(edges) : 0.0;

  DatasetWriter out(o.out);
  long long written = 0;
  double carry = 0;
  std::vector<LatLon> dense, seg;
  auto emit = [&](std::int32_t z) {
    if (seg.size() < 2) return;
    if (!out.fits(static_cast<std::int64_t>(seg.size()))) {
      fail(out.segments() == DatasetWriter::MAX_SEGMENTS
               ? "more than 32767 segments: raise --segment-points"
               : "point file past 2 GiB");
    }
    out.add(z, seg);
    written += static_cast<long long>(seg.size());
  };
  for (const Polyline& l : lines) {
    dense.clear();
    dense.push_back(l.points[0]);
    for (std::size_t k = 1; k < l.points.size(); ++k) {
      carry += extra_per_edge;
      const int add = static_cast<int>(carry);
      carry -= add;
      const LatLon a = l.points[k - 1], b = l.points[k];
      for (int s = 1; s <= add; ++s) {
        const float t = static_cast<float>(s) / static_cast<float>(add + 1);
        dense.push_back({a.lat + t * (b.lat - a.lat), a.lon + t * (b.lon - a.lon)});
      }
      dense.push_back(b);
    }
    // Cut into segments; each begins where the last one ended.
    for (std::size_t start = 0; start + 1 < dense.size();) {
      const std::size_t end =
          std::min(dense.size(), start + static_cast<std::size_t>(o.segment_points));
      seg.assign(dense.begin() + static_cast<std::ptrdiff_t>(start),
                 dense.begin() + static_cast<std::ptrdiff_t>(end));
      emit(l.z);
      start = end - 1;
    }
  }
  out.commit();
  std::printf("%s: %lld segments, %lld points\n", o.out.c_str(),
              static_cast<long long>(out.segments()), written);
}

bool parse(int argc, char** argv, Options& o) {
  auto number = [&](int& i, double lo, double hi, double& v) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    v = std::strtod(argv[++i], &end);
    return end && *end == '\0' && v >= lo && v <= hi;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    double v = 0;
    if (a == "--help") {
      std::fputs(USAGE, stdout);
      std::exit(0);
    } else if (a == "--out" && i + 1 < argc) {
      o.out = argv[++i];
    } else if (a == "--seed" && number(i, 0, 4294967295.0, v)) {
      o.seed = static_cast<std::uint32_t>(v);
    } else if (a == "--points" && number(i, 0, 2.6e8, v)) {
      o.points = static_cast<long long>(v);
    } else if (a == "--grid" && number(i, 2, 4000, v)) {
      o.grid = static_cast<int>(v);
    } else if (a == "--interval" && number(i, 1, 1e6, v)) {
      o.interval = static_cast<int>(v);
    } else if (a == "--segment-points" && number(i, 2, 32767, v)) {
      o.segment_points = static_cast<int>(v);
    } else if (a == "--area") {
      if (!number(i, -90, 90, o.south) || !number(i, -90, 90, o.north) ||
          !number(i, -360, 360, o.west) || !number(i, -360, 360, o.east) || o.south >= o.north ||
          o.west >= o.east) {
        return false;
      }
    } else if (a == "--profile" && i + 1 < argc && std::string(argv[i + 1]) == "overshoot") {
      ++i;
      o.overshoot = true;
    } else {
      return false;
    }
  }
  return !o.out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  try {
    if (o.overshoot) {
      write_dataset(o, overshoot_lines(o));
    } else {
      ContourTracer tracer(o, Terrain(o.seed));
      write_dataset(o, tracer.trace());
    }
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return 0;
}
