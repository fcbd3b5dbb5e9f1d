#pragma once

#include "model/ShowRecords.h"

namespace zentrel::ui::slot_editor
{
    // The slot an open editor works on, as the editor sees it. The editor never holds the slot
    // itself: the slot can be deleted, cut or replaced (a page removed, a show loaded, a remote
    // command) while the editor is open, and the editor asks here before it reads or writes.
    class SlotEditTarget
    {
    public:
        virtual ~SlotEditTarget() = default;

        // The slot still exists.
        virtual bool isAlive() const = 0;
        // The slot's record as it stands now (a default record once the slot is gone).
        virtual zentrel::model::SlotData read() const = 0;
        // Writes the edited record into the slot; false (and nothing written) once the slot is gone.
        virtual bool apply (const zentrel::model::SlotData& edited) = 0;
    };
}
