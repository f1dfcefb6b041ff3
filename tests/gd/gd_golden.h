// Comparing rendered pictures with small golden images kept beside the tests
// (tests/gd/golden/<name>.png): per channel within a tolerance, with at most a share of the
// pixels differing. A failing comparison writes <name>.actual.png beside the golden; with
// OXU_GD_UPDATE_GOLDEN=1 in the environment a missing or differing golden is (re)written.
#pragma once

#include <QImage>
#include <cstdlib>
#include <string>

namespace gdtest {

inline std::string golden_path(const std::string& name, const char* suffix = ".png") {
  return std::string(OXU_SOURCE_DIR) + "/tests/gd/golden/" + name + suffix;
}

// Empty when the pictures agree, else what differs.
inline std::string compare_images(const QImage& actual_in, const QImage& expected_in, int tolerance, double max_share) {
  if (actual_in.size() != expected_in.size())
    return "size " + std::to_string(actual_in.width()) + "x" + std::to_string(actual_in.height()) + " against " +
           std::to_string(expected_in.width()) + "x" + std::to_string(expected_in.height());
  QImage a = actual_in.convertToFormat(QImage::Format_ARGB32);
  QImage e = expected_in.convertToFormat(QImage::Format_ARGB32);
  long long bad = 0;
  for (int y = 0; y < a.height(); ++y) {
    auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    auto* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      int d = std::max({std::abs(qRed(pa[x]) - qRed(pe[x])), std::abs(qGreen(pa[x]) - qGreen(pe[x])),
                        std::abs(qBlue(pa[x]) - qBlue(pe[x]))});
      if (d > tolerance) ++bad;
    }
  }
  double share = double(bad) / double(a.width() * a.height());
  if (share > max_share) return std::to_string(bad) + " pixels differ by more than " + std::to_string(tolerance);
  return {};
}

inline std::string check_golden(const QImage& actual, const std::string& name, int tolerance = 2, double max_share = 0.001) {
  QImage expected(QString::fromStdString(golden_path(name)));
  const char* update = std::getenv("OXU_GD_UPDATE_GOLDEN");
  bool may_update = update && std::string(update) == "1";
  std::string diff = expected.isNull() ? "no golden image" : compare_images(actual, expected, tolerance, max_share);
  if (diff.empty()) return {};
  if (may_update) {
    actual.save(QString::fromStdString(golden_path(name)));
    return {};
  }
  actual.save(QString::fromStdString(golden_path(name, ".actual.png")));
  return name + ": " + diff + " (actual written to " + golden_path(name, ".actual.png") + ")";
}

}  // namespace gdtest
