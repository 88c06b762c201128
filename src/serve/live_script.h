// The script that keeps an open page of serve's current, served as
// `/live.js` from the program itself (never from disk). Every page is
// whole without it: it only reads the page again once the archive has
// changed.
#pragma once

#include <string_view>

namespace airtally::serve {

// The name of the page's <meta> element that holds the change mark the
// page was made at (the script looks for it by this name).
inline constexpr std::string_view change_meta_name = "kx-change";

// The script's text (JavaScript).
std::string_view live_script();

}  // namespace airtally::serve
