// Where the 160 x 144 picture goes on a real display: always a whole number of device
// pixels per screen pixel, so that every screen pixel is drawn the same size at any
// display scaling (at 150 % and magnification 2, three device pixels; never a mix of one
// and two), centred in the area it is given.
#pragma once

#include "base/types.h"

struct PicturePlace {
    int x, y;           // the picture's top-left corner in the area, in device pixels
    int width, height;  // 160 and 144 times factor
    int factor;         // device pixels per screen pixel
};

// The device pixels per screen pixel at a magnification on a display that shows
// `deviceRatio` device pixels per logical one: magnification x ratio rounded down, at
// least 1.
int DevicePixelsPerScreenPixel(u32 magnification, double deviceRatio);

// The picture at the largest whole factor up to maxFactor that fits an area of
// areaWidth x areaHeight device pixels (at least 1, even in an area too small for it),
// centred.
PicturePlace PlacePicture(int areaWidth, int areaHeight, int maxFactor);
