#pragma once

// libjpeg's errors for the codecs of this directory: an error longjmps back to the frame that
// set error.jump, which then fails its file with its own reason, and libjpeg's messages are
// dropped. Such a frame holds only trivially destructible locals.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zr::io {

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// The error manager of error, for a compress or decompress struct's err.
inline jpeg_error_mgr* jumpOnErrors(JpegError& error) {
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = [](j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); };
    manager->output_message = [](j_common_ptr) {};
    return manager;
}

}  // namespace zr::io
