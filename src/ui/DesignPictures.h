#pragma once
// Pictures the form descriptions carry themselves (the close buttons and the
// shaded dialog edges), drawn in code at the design size and, as their
// double-size pictures, at twice that.
#include "ui/Picture.h"

namespace ws::ui {

// 40 x 28: the dark grey cross (84,84,84) on a transparent ground.
TPicture closeCrossPicture();
// 160 x 28, four frames: normal, hover (red 243,58,58), pressed (197,37,37),
// disabled (white cross).
TPicture closeButtonStrip();
// 9 x 9 with a semi-transparent grey centre (158,166,170, alpha 77).
TPicture shadedEdgePicture();

}  // namespace ws::ui
