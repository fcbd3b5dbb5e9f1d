#pragma once

namespace zentrel::test
{
    // The requests the program has sent the X server on the framework's connection so far (the
    // serial its next one gets): every question to the display counts, answered or not, flushed
    // or still buffered. 0 without a display.
    unsigned long displayRequestsSent();
}
