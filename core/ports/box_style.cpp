/*
 * Folds an icon, a button set and a topmost choice into one style value by OR-ing flags; a button
 * set other than YesNo gives the plain OK box.
 */
#include "brasmolt/box_style.h"

namespace brsm {

uint32_t MessageBoxStyle(BoxIcon icon, BoxButtons buttons, bool topmost) {
  uint32_t style = buttons == BoxButtons::YesNo ? box_flag::kYesNo : box_flag::kOk;
  switch (icon) {
    case BoxIcon::Information: style |= box_flag::kIconInformation; break;
    case BoxIcon::Warning: style |= box_flag::kIconWarning; break;
    case BoxIcon::Stop: style |= box_flag::kIconStop; break;
  }
  if (topmost) style |= box_flag::kTopmost;
  return style;
}

}  // namespace brsm
