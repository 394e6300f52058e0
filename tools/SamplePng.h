#pragma once

#include <QByteArray>

namespace tavik {

// A small valid PNG (16 x 16, one colour per number), for the images that
// item bodies show; made with zlib so the stand-in needs no image library.
QByteArray samplePng(int number);

} // namespace tavik
