#pragma once

namespace zentrel::app
{
    // The icons, product images and manual that are compiled into the program. Each resource is
    // also reachable through its generated symbol in ZentrelBinaryData.h.

    // The bytes of the named resource (for example "playsolidfull_svg") with their size, or null
    // with size 0 for a null, empty or unknown name.
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
}
