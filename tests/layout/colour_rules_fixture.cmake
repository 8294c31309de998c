# Builds a small tree with the real theme tokens and scale and, for one rule
# of the colour check (CASE), files that break it in each literal form beside
# files that keep it; expects the check to fail naming each wrong line and
# nothing in the files that keep the rule.
#   outside_palette: an opaque colour written outside a palette header
#   scale_in_palette: a palette entry that repeats a colour of the scale
#   scale_name_in_palette: a palette entry named as a colour of the scale or
#     as a step of one of its hues
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/app/ui)
file(COPY ${SOURCE_DIR}/app/ui/theme_tokens.h ${SOURCE_DIR}/app/ui/colour_scale.h DESTINATION ${WORK_DIR}/app/ui)

# Each row: file, text, the fault the check must name. Then the files that
# keep the rule.
if(CASE STREQUAL "outside_palette")
  set(_rows
    "dashboard/card.cpp|auto ground = 0xFFFED7AA|dashboard/card.cpp:1: opaque 0xFFFED7AA outside a palette header"
    "dashboard/sheet.cpp|// the banner\\nw->setStyleSheet(\"background:#fff7ed\")|dashboard/sheet.cpp:2: opaque 0xFFFFF7ED outside a palette header"
    "dashboard/argb_sheet.cpp|w->setStyleSheet(\"color:#FF2F9E62\")|dashboard/argb_sheet.cpp:1: opaque 0xFF2F9E62 outside a palette header"
    "ui/paint.cpp|p.setBrush(QColor(0x2F, 0x9E, 0x62))|ui/paint.cpp:1: opaque 0xFF2F9E62 outside a palette header"
    "ui/declared.cpp|const QColor skin(255, 217, 184, 255)|ui/declared.cpp:1: opaque 0xFFFFD9B8 outside a palette header"
    "stock/scale_number.cpp|QColor line(0xCBD5E1)|stock/scale_number.cpp:1: opaque 0xFFCBD5E1 outside a palette header")
  set(_keep
    "dashboard/shades.cpp|auto scrim = 0x80FED7AA, seed = 0x9E3779\\nQColor veil(15, 23, 42, 60)\\np.setBrush(QColor(255, 255, 255, 0))\\nauto g = ui::scale::kSlate50"
    "dashboard/dashboard_palette.h|inline constexpr QRgb kTrayBorder = 0xFFEFECE6\\nconst char* kSheet = \"color:#2F9E62\"")
elseif(CASE STREQUAL "scale_in_palette")
  set(_rows
    "pos/pos_palette.h|inline constexpr QRgb kCardGround = 0xFFF8FAFC|pos/pos_palette.h:1: 0xFFF8FAFC is ui::scale::kSlate50"
    "staff/staff_palette.h|// lines\\ninline constexpr QRgb kLine = 0xffe2e8f0|staff/staff_palette.h:2: 0xFFE2E8F0 is ui::scale::kSlate200"
    "kitchen/kitchen_palette.h|const char* kSheet = \"border:1px solid #FECACA\"|kitchen/kitchen_palette.h:1: 0xFFFECACA is ui::scale::kRed200"
    "menu/menu_palette.h|const QColor kPaper(255, 255, 255)|menu/menu_palette.h:1: 0xFFFFFFFF is ui::scale::kWhite"
    "printing/printing_palette.h|inline constexpr QRgb kBorder = 0xFFE7E5E4|printing/printing_palette.h:1: 0xFFE7E5E4 is ui::scale::kStone200"
    "cart/cart_palette.h|const char* kBadge = \"color:#f97316\"|cart/cart_palette.h:1: 0xFFF97316 is ui::scale::kOrange500"
    "alerts/alerts_palette.h|const QColor kLive(16, 185, 129)|alerts/alerts_palette.h:1: 0xFF10B981 is ui::scale::kEmerald500"
    "tables/tables_palette.h|const QColor kZone(0xE11D48)|tables/tables_palette.h:1: 0xFFE11D48 is ui::scale::kRose600")
  set(_keep
    "retail/retail_palette.h|inline constexpr QRgb kCardGround = ui::scale::kSlate50\\ninline constexpr QRgb kRosePale = 0xFFFFEEF2\\ninline constexpr QRgb kVeil = 0x33F8FAFC\\ninline constexpr QRgb kShade = 0x1A78716C")
elseif(CASE STREQUAL "scale_name_in_palette")
  set(_rows
    "menu/menu_palette.h|inline constexpr QRgb kStone500 = ui::scale::kStone500|menu/menu_palette.h:1: kStone500 is a name of the scale"
    "pos/pos_palette.h|// the ground\\ninline constexpr QRgb kSlate50 = ui::scale::kSlate50|pos/pos_palette.h:2: kSlate50 is a name of the scale"
    "ui/ui_palette.h|inline constexpr QRgb kWhite = ui::scale::kWhite|ui/ui_palette.h:1: kWhite is a name of the scale"
    "onboarding/onboarding_palette.h|inline constexpr QRgb kGray100 = 0xFFF3F4F7|onboarding/onboarding_palette.h:1: kGray100 is named as a step of the scale's Gray"
    "kitchen/kitchen_palette.h|const QColor kRose950(0x4C, 0x05, 0x19)|kitchen/kitchen_palette.h:1: kRose950 is named as a step of the scale's Rose"
    "receipts/receipts_palette.h|inline constexpr QRgb kMistWhite = 0xFFF8FAF9\\ninline constexpr QRgb kPrintGreen800 = 0xFF2E7D32|receipts/receipts_palette.h:2: kPrintGreen800 is named as a step of the scale's Green"
    "printing/printing_palette.h|const QColor kPaperGrey300(0xE0, 0xE0, 0xE0)|printing/printing_palette.h:1: kPaperGrey300 is named as a step of the scale's Gray")
  set(_keep
    "stock/stock_palette.h|inline constexpr QRgb kCardBorder = ui::scale::kStone200\\ninline constexpr QRgb kStoneBorder = 0xFFF0EEEC\\ninline constexpr QRgb kGrey = 0xFF6B6B6B"
    "stock/stock_screen.cpp|constexpr QRgb kStone500 = ui::scale::kStone500")
else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
foreach(row ${_rows} ${_keep})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 path)
  list(GET parts 1 text)
  string(REPLACE "\\n" "\n" text "${text}")
  get_filename_component(dir ${WORK_DIR}/app/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${WORK_DIR}/app/${path} "${text}\n")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_colour_tokens.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed colours that break the rule (${CASE}):\n${out}")
endif()
foreach(row ${_rows})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 2 fault)
  string(FIND "${err}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name \"${fault}\":\n${err}")
  endif()
endforeach()
foreach(row ${_keep})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 path)
  string(FIND "${err}" "${path}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check named ${path}, which keeps the rule:\n${err}")
  endif()
endforeach()
foreach(quiet "theme_tokens.h" "colour_scale.h")
  string(FIND "${err}" "${quiet}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check named ${quiet}, where the colours are defined:\n${err}")
  endif()
endforeach()
