#pragma once

namespace ostrel {

// True when the firmware names a hypervisor as the machine's maker or model. OSTREL_VM_CHECK=off
// switches the check off; OSTREL_DMI_DIR names another folder to read (tests).
bool RunsInVirtualMachine();

} // namespace ostrel
