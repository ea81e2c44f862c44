#pragma once

#include <webkit2/webkit2.h>

namespace quorvin::shell {

// Serves the UI bundle embedded in the program on quorvin://app/..., with the
// content security policy in the response headers, and marks the scheme secure
// so the page gets a secure context (clipboard, crypto) like an https origin.
void register_bundle_scheme(WebKitWebContext* context);

}  // namespace quorvin::shell
