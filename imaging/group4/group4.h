// CCITT Group 4 facsimile decoding for binary fingerprint and signature images.
//
// Two entry points, one per kind of data found in the image field of a
// Group 4 record:
//
//  * grp4deco_grp4decomp: a bare T.6 code stream (two-dimensional coding with
//    the T.4 run-length codes, no line synchronisation, ended by EOFB), decoded
//    by this library into a packed 1-bit image.
//
//  * grp4deco_tiff_decode: a whole TIFF file holding fax-coded data (some
//    transactions wrap the image that way). It is opened from memory through
//    libtiff, which handles Group 3 and Group 4, fill order and photometric
//    interpretation, and returned as 8-bit gray.
//
// Typical use by the image dispatcher for a Group 4 record:
//
//    if (IsTiffData(bytes, length)) {
//        std::vector<unsigned char> gray; int w = 0, h = 0;
//        if (grp4deco_tiff_decode(bytes, length, gray, &w, &h).ok())
//            ... w x h gray pixels, row after row, 0 black / 255 white
//                (the TIFF's own size, not the record's)
//    } else {
//        ... grp4deco_grp4decomp into a buffer of at least
//            grp4deco_packed_size(width, height) bytes
//    }
//
// Both functions are plain C++, keep no state between calls and may run on
// any thread. They return a DecoderResult: code GRP4DECO_OK, or a negative
// GRP4DECO_ERR_* code with one line "ERROR : <function>: ..." saying why.
// They print nothing, never end the process and never read or write outside
// the buffers they are given.

#pragma once

#include <cstddef>
#include <vector>

#include "imaging/decoder_result.h"

// Result codes of both decoders.
enum Grp4DecoResult {
    GRP4DECO_OK = 0,
    GRP4DECO_ERR_NO_INPUT = -1,     // null input or zero length
    GRP4DECO_ERR_NO_OUTPUT = -2,    // null output buffer or result pointer
    GRP4DECO_ERR_SIZE = -3,         // width or height outside the supported range
    GRP4DECO_ERR_CAPACITY = -4,     // output buffer smaller than the image
    GRP4DECO_ERR_BAD_CODE = -5,     // no valid mode or run-length code, bad EOFB
    GRP4DECO_ERR_TRUNCATED = -6,    // input ended inside a line
    GRP4DECO_ERR_POSITION = -7,     // a run or offset left the line or went backwards
    GRP4DECO_ERR_TOO_MANY_LINES = -8,  // coded data continues after the last line
    GRP4DECO_ERR_NOT_TIFF = -9,     // TIFF path: not a readable TIFF
    GRP4DECO_ERR_TIFF_DECODE = -10, // TIFF path: libtiff failed to decode the image
    GRP4DECO_ERR_MEMORY = -11,      // allocation failed
};

// Largest line width of a bare stream, in pixels.
constexpr int GRP4DECO_MAX_WIDTH = 1 << 20;

// Default bound on width x height of a TIFF image (checked before allocating).
constexpr std::size_t GRP4DECO_TIFF_MAX_PIXELS = std::size_t{1} << 28;

// Bytes needed for the packed output of a width x height image:
// ceil(width x height / 8); 0 for a non-positive size.
std::size_t grp4deco_packed_size(int width, int height);

// Decodes one bare Group 4 code stream.
//
//   indata, inbytes   the compressed bytes; bits are taken most significant first.
//   width, height     image size in pixels: 1..GRP4DECO_MAX_WIDTH, height >= 1.
//   outdata           receives the image as one continuous bit string: pixel x
//                     of line y is bit y x width + x, counted from the most
//                     significant bit of outdata[0]. Lines are not padded to
//                     whole bytes. A set bit is black, a clear bit white.
//   outcapacity       size of outdata in bytes; must be at least
//                     grp4deco_packed_size(width, height). Nothing beyond that
//                     many bytes is ever written.
//   outbytes          set to (width / 8) x height (integer division) on
//                     success, 0 on failure.
//
// Every bit of the width x height image is written on every return after the
// arguments have been accepted, so the buffer needs no clearing beforehand:
//  - a stream whose EOFB comes after fewer lines than height succeeds; the
//    missing lines are white;
//  - all height lines followed by EOFB, by the end of the data or by zero
//    padding bits succeed;
//  - on a corrupt stream the lines decoded so far are kept, the rest of the
//    image is white, and a negative GRP4DECO_ERR_* code is returned.
DecoderResult grp4deco_grp4decomp(const unsigned char* indata, std::size_t inbytes, int width, int height,
                                  unsigned char* outdata, std::size_t outcapacity, std::size_t* outbytes);

// True when the bytes start with a TIFF or BigTIFF header ("II*\0", "MM\0*",
// "II+\0", "MM\0+").
bool IsTiffData(const unsigned char* data, std::size_t length);

// Decodes the first image of a TIFF file held in memory (read-only, never
// read past length) into 8-bit gray: gray receives width x height bytes, row
// after row without padding, 0 black and 255 white, whatever the file's
// photometric interpretation. Bilevel images are read line by line; any
// other kind libtiff can read goes through a 32-bit intermediate, for which
// the pixel bound is max_pixels / 4. Images larger than max_pixels are refused
// before anything is allocated. On failure gray is empty and width and height
// are 0.
DecoderResult grp4deco_tiff_decode(const unsigned char* data, std::size_t length, std::vector<unsigned char>& gray,
                                   int* width, int* height, std::size_t max_pixels = GRP4DECO_TIFF_MAX_PIXELS);
