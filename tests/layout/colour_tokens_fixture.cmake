# Builds a small tree with the real theme tokens and scale, one file per
# literal form that writes a token's colour and two files of colours that are
# not tokens, and expects the colour check to name each token written as a
# literal and nothing in the files without one.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/app/ui ${WORK_DIR}/app/pos ${WORK_DIR}/app/staff)
file(COPY ${SOURCE_DIR}/app/ui/theme_tokens.h ${SOURCE_DIR}/app/ui/colour_scale.h DESTINATION ${WORK_DIR}/app/ui)

# Each row: file, text, the fault the check must name.
set(_rows
  "pos/argb.cpp|auto c = 0xFF16A34A|pos/argb.cpp:1: 0xFF16A34A is ui::colors::kBrandGreen"
  "pos/lower.cpp|auto c = 0xff15803d|pos/lower.cpp:1: 0xFF15803D is ui::colors::kSuccess"
  "staff/sheet.cpp|// a sheet\nw->setStyleSheet(\"color:#0F172A border:1px solid #E2E8F0\")|staff/sheet.cpp:2: 0xFF0F172A is ui::colors::kSlate900"
  "staff/argb_sheet.h|const char* k = \"background:#FFDC2626\"|staff/argb_sheet.h:1: 0xFFDC2626 is ui::colors::kError"
  "pos/hex_ctor.cpp|QColor c(0x64748B)|pos/hex_ctor.cpp:1: 0xFF64748B is ui::colors::kSlate500"
  "pos/hex_call.cpp|p.setBrush(QColor(0x64748b))|pos/hex_call.cpp:1: 0xFF64748B is ui::colors::kSlate500"
  "pos/channels.cpp|QColor c = QColor(0x16, 0xA3, 0x4A)|pos/channels.cpp:1: 0xFF16A34A is ui::colors::kBrandGreen"
  "pos/decimal.cpp|p.setPen(QColor(220, 38, 38, 255))|pos/decimal.cpp:1: 0xFFDC2626 is ui::colors::kError"
  "pos/declared.cpp|const QColor ink(22, 163, 74)|pos/declared.cpp:1: 0xFF16A34A is ui::colors::kBrandGreen")
foreach(row ${_rows})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 path)
  list(GET parts 1 text)
  string(REPLACE "\\n" "\n" text "${text}")
  file(WRITE ${WORK_DIR}/app/${path} "${text}\n")
endforeach()
# Not tokens: a token's hue with its own alpha, the token's name, a six-digit
# number that is no known colour; and, in a palette header (where an opaque
# colour off the scale belongs), other colours in each form.
file(WRITE ${WORK_DIR}/app/pos/ok.cpp
  "auto b = 0x990F172A, c = ui::colors::kBrandGreen, seed = 0x16A34B\n"
  "QColor d(15, 23, 42, 60)\n"
  "p.setPen(QColor(220, 38, 38, 0))\n")
file(WRITE ${WORK_DIR}/app/pos/pos_palette.h
  "inline constexpr QRgb kLine = 0xFFE2E8F1\n"
  "const char* kSheet = \"color:#334156\"\n"
  "const QColor kInk(0x16, 0xA3, 0x4B)\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_colour_tokens.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed literals that equal theme tokens:\n${out}")
endif()
foreach(row ${_rows})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 2 fault)
  string(FIND "${err}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name \"${fault}\":\n${err}")
  endif()
endforeach()
foreach(quiet "ok.cpp" "pos_palette.h" "theme_tokens.h" "colour_scale.h" "staff/sheet.cpp:1:" "0xFFE2E8F0 is ui::colors")
  string(FIND "${err}" "${quiet}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check named ${quiet}, which writes no token's colour:\n${err}")
  endif()
endforeach()
