// The machine's record of the families of the first menu's package that installations of ours
// registered: the registration's own key (MIREL_MENU_FAMILIES_KEY, HKLM, 64-bit view), and, read
// only, the family that the setup program records in its installed-programs entry (which setups
// older than the record kept alone).
#pragma once

#include "menu/package_deployment.h"

namespace menu::win32 {

class MachineFamilyRecord final : public FamilyRecord {
public:
    std::vector<RecordedFamily> Families() override;
    bool Add(const RecordedFamily& family) override;
    void Forget(const std::u16string& family) override;
};

}  // namespace menu::win32
