#pragma once

#include <string>
#include <vector>

#include "tools/qbcsim-ctl/ctl_commands.h"

// The two commands that read the board: each fills the outcome's text and
// its JSON form.
namespace ctl {

Outcome Where(const std::vector<std::string>& arguments);
Outcome Status(const std::vector<std::string>& arguments);

}  // namespace ctl
