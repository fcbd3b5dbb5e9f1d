/*
 * Looks up a compiled-in resource, answering a null or empty name itself so the generated lookup
 * never receives one.
 */
#include "app/EmbeddedResources.h"
#include "ZentrelBinaryData.h"

namespace zentrel::app
{
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
    {
        dataSizeInBytes = 0;
        if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)
            return nullptr;
        return ZentrelBinaryData::getNamedResource (resourceNameUTF8, dataSizeInBytes);
    }
}
