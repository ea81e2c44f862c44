#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>

namespace quorvin::shell {

// Serves the UI bundle embedded in the program on quorvin://app/..., with the
// content security policy in the response headers, and marks the scheme secure
// so the page gets a secure context (clipboard, crypto) like an https origin.
void register_bundle_scheme(WebKitWebContext* context);

// Holds every request for the bundle until release_bundle(), then answers
// them in the order they came. The page's load can so start before the shell
// knows what the first screen shows: the web process launches meanwhile, and
// its first document, with every script of the page, arrives once released.
void hold_bundle(WebKitWebContext* context);
void release_bundle(WebKitWebContext* context);
// How many requests wait for release_bundle().
std::size_t held_bundle_requests(WebKitWebContext* context);

}  // namespace quorvin::shell
