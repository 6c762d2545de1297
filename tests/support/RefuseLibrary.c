// Preloaded into a program under test: dlopen fails for the libraries whose names begin with
// TESSEL_REFUSED_LIBRARY, with the message a system that lacks them gives, so that a test sees
// what a user without that library meets.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void* dlopen(const char* file, int mode) {
    static void* (*systemOpen)(const char*, int);
    if (!systemOpen) systemOpen = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    const char* refused = getenv("TESSEL_REFUSED_LIBRARY");
    if (file && refused && *refused && strncmp(file, refused, strlen(refused)) == 0) {
        char missing[512];
        snprintf(missing, sizeof missing, "/nonexistent/%s", file);
        return systemOpen(missing, mode);
    }
    return systemOpen(file, mode);
}
