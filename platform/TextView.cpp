/*
 * Draws the stored text across the view's whole bounds, whatever part is dirty.
 */
#include "platform/TextView.h"

namespace k3platform {

void TextView::drawRect(GraphicsContext& ctx, const Rect&) { touch(); ctx.drawText(m_text, bounds()); }

} // namespace k3platform
