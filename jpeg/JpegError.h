#pragma once
// The JPEG decoder's one error path. A decoding error never returns to the
// decoder's caller: JpegFail writes the message (newline included) to standard
// output and ends the process with exit status -1 through the runtime's normal
// exit, so registered exit handlers run.
//
// Test and fuzzing builds install a handler that is called first; it must not
// return (a native test build throws a C++ exception from it, and the caller
// then calls JpegDecoder::Release, which frees everything the decoder holds).
// If a handler does return, the default path runs all the same.

// The decoder's messages, exactly as they are written.
extern const char kUnsupportedPlaneSize[];     // "Unsupported plane size.\n"
extern const char kInvalidHuffmanTable[];      // "Invalid huffman table.\n"
extern const char kUnsupportedJpegFormat[];    // "Unsupported JPEG format.\n"
extern const char kUnsupportedSegment[];       // "Unsupported segment.\n"
extern const char kUnexpectedRestartEnd[];     // "Unexpected termination of restart interval.\n"
extern const char kUnexpectedImageBeginning[]; // "Unexpected image beginning signal.\n"
extern const char kInvalidHuffmanCode[];       // "Invalid huffman code.\n"
extern const char kUnexpectedMarker[];         // "Unexpected marker.\n"

typedef void (*JpegErrorHandler)(const char* message);

// Installs handler (null restores the default). Not for product code.
void SetJpegErrorHandler(JpegErrorHandler handler);

[[noreturn]] void JpegFail(const char* message);
