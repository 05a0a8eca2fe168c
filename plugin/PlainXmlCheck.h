#pragma once

#include <cstddef>

namespace sorvane::plugin
{
/** A strict check of the XML a session state may hold, made before the
    framework's reader sees it: that reader loops for ever on some malformed
    tags and recurses without limit on deep nesting, so a damaged session could
    hang or crash the host. Accepted: an optional declaration, comments,
    elements with proper names and quoted attributes, text with the standard
    entities, and nesting up to 32 deep. Everything JUCE writes is of this form. */
bool isPlainWellFormedXml (const char* text, std::size_t length);

} // namespace sorvane::plugin
