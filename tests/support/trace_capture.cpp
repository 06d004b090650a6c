#include "trace_capture.h"
