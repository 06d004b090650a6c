// Trace function of the controller's platform. Declared here, defined by the
// platform (or the host stand-in), never by the timing-adjustment library.
#ifndef TOVELANDRIX_PLATFORM_EMW_GEN_TRC_H
#define TOVELANDRIX_PLATFORM_EMW_GEN_TRC_H

extern "C" {
#if defined(__GNUC__)
__attribute__((visibility("default"), format(printf, 4, 5)))
#endif
int emwGENTrcPrintf(int, int, int, const char* format, ...);
}

#endif
