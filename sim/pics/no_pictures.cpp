// sim/pics/no_pictures.cpp - pictures in a build without cairo (quillon-sim.exe): none are drawn,
// and asking for one says why.
#include "sim/pics/pictures.h"

namespace {

class NoPictures final : public RunPictures {
public:
  void write(const RunResult&, const Report&) override {}
};

} // namespace

const char* picturesUnavailable() { return noPicturesOnWindows; }

std::unique_ptr<RunPictures> collectPictures(const Scenario&, const PictureAsks& asks,
                                             std::string& error) {
  if (!asks.any()) return std::make_unique<NoPictures>();
  error = picturesUnavailable();
  return nullptr;
}

void releasePictureCaches() {}
