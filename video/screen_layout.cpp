/*
 * Both functions do the whole-number scaling arithmetic: one derives a factor, the other fits and
 * centres a picture under such a cap.
 */
#include "video/screen_layout.h"

#include <algorithm>
#include <cmath>

#include "video/screen_wnd.h"

int DevicePixelsPerScreenPixel(u32 magnification, double deviceRatio) {
    // A little slack, so that 2 x 1.5 computed as 2.9999... still gives 3.
    const double exact = static_cast<double>(magnification) * deviceRatio + 1e-6;
    // Capped before the cast, because converting a double too large for int is undefined.
    return std::max(1, static_cast<int>(std::min(exact, 4096.0)));
}

PicturePlace PlacePicture(int areaWidth, int areaHeight, int maxFactor) {
    const int fits = std::min(areaWidth / static_cast<int>(kScreenWidth), areaHeight / static_cast<int>(kScreenHeight));
    const int factor = std::max(1, std::min(fits, maxFactor));
    const int width = static_cast<int>(kScreenWidth) * factor, height = static_cast<int>(kScreenHeight) * factor;
    // Offsets go negative in a smaller area: width 100 at factor 1 gives x = -30.
    return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height, factor};
}
