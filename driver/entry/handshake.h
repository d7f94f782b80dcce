// The image's start: the load handshake, or, when DOS started the image as a program, the
// stand-alone run that prints the notice and exits.
#pragma once

namespace wd {

void ImageStart();

}  // namespace wd
