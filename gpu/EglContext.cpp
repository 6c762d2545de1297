#include "gpu/EglContext.h"

#include <epoxy/egl.h>

#include <cstring>
#include <map>
#include <mutex>

#include "base/ZrLog.h"

namespace gpu {

namespace {

// The contexts of a display share it, and eglInitialize initialises it only once however often
// it is called; terminating it with the first context destroyed would take the others with it.
// So it is terminated with its last context; making and destroying contexts hold the lock
// throughout.
std::mutex gDisplayMutex;
std::map<EGLDisplay, int> gContextsAlive;

// Under gDisplayMutex.
void releaseDisplay(EGLDisplay display) {
    if (gContextsAlive[display] == 0) eglTerminate(display);
}

EGLDisplay surfacelessDisplay() {
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// The display of Mesa's software device, or none.
EGLDisplay softwareDeviceDisplay() {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device"))
        return EGL_NO_DISPLAY;
    constexpr EGLint kMaxDevices = 16;
    EGLDeviceEXT devices[kMaxDevices];
    EGLint count = 0;
    if (!eglQueryDevicesEXT(kMaxDevices, devices, &count)) return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
        if (extensions && std::strstr(extensions, "EGL_MESA_device_software"))
            return eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
    }
    return EGL_NO_DISPLAY;
}

std::unique_ptr<EglContext> failed(const char* step, EGLDisplay display = EGL_NO_DISPLAY) {
    zr::logError("Unable to create the GL context: %s failed (EGL error 0x%04X)", step,
                 static_cast<unsigned>(eglGetError()));
    if (display != EGL_NO_DISPLAY) releaseDisplay(display);
    return nullptr;
}

}  // namespace

std::unique_ptr<EglContext> EglContext::create(Display which) {
    std::lock_guard lock(gDisplayMutex);
    // The EGL 1.5 entry point cannot be resolved before a display exists; the extension can.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        zr::logError("Unable to create the GL context: EGL_MESA_platform_surfaceless is not available");
        return nullptr;
    }
    EGLDisplay display = which == Display::softwareDevice ? softwareDeviceDisplay() : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY) display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY) return failed("eglGetPlatformDisplayEXT");
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) return failed("eglInitialize");
    if (!eglBindAPI(EGL_OPENGL_API)) return failed("eglBindAPI", display);

    // No surface is ever made (the default asks for window surfaces); rendering goes to
    // framebuffer objects.
    const EGLint configAttributes[] = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,  //
        EGL_SURFACE_TYPE, 0,                  //
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return failed("eglChooseConfig", display);

    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 3,  //
        EGL_CONTEXT_MINOR_VERSION, 3,  //
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,  //
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return failed("eglCreateContext", display);
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return failed("eglMakeCurrent", display);
    }
    ++gContextsAlive[display];
    return std::unique_ptr<EglContext>(new EglContext(display, context));
}

EglContext::~EglContext() {
    std::lock_guard lock(gDisplayMutex);
    if (eglGetCurrentContext() == mContext)
        eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(mDisplay, mContext);
    --gContextsAlive[mDisplay];
    releaseDisplay(mDisplay);
}

bool EglContext::makeCurrent() {
    if (eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) return true;
    zr::logError("Unable to make the GL context current (EGL error 0x%04X)",
                 static_cast<unsigned>(eglGetError()));
    return false;
}

}  // namespace gpu
