# The colour rules of app/, over the literal forms 0xAARRGGBB, "#RRGGBB" or
# "#AARRGGBB" in a style sheet, 0xRRGGBB (as QColor takes it), QColor(r, g, b)
# and QColor(r, g, b, 255), also as a declaration (QColor ink(r, g, b));
# cases do not matter. It fails on
# - a literal, anywhere, that is one of the theme tokens (app/ui/theme_tokens.h):
#   such a colour is named by its token (ui::colors::k...), so a change of the
#   theme reaches every use;
# - an opaque literal outside a palette header (<folder>_palette.h): a
#   folder's colours live in its palette, named for their role; translucent
#   shades (shadows, scrims) stay where they are drawn;
# - a literal in a palette header that is a colour of the scale
#   (app/ui/colour_scale.h): the palette defines its role from the scale
#   (kCardGround = ui::scale::kSlate50) instead of repeating the number;
# - a palette entry named as a colour of the scale or as a step of one of its
#   hues, also behind a prefix (kStone500, kGray100, kPrintGreen800, kWhite):
#   a palette names roles, a hue's steps are the scale's (uses read
#   ui::scale::kStone500).
# A six-digit number is only taken for a colour when it is a token's or the
# scale's (hash seeds and masks are numbers too).
# Run: cmake -DSOURCE_DIR=<repo> -P check_colour_tokens.cmake
file(READ ${SOURCE_DIR}/app/ui/colour_scale.h _scale)
string(REGEX MATCHALL "constexpr QRgb k[A-Za-z0-9]+ = 0x[0-9A-Fa-f]+;" _decls "${_scale}")
if(NOT _decls)
  message(FATAL_ERROR "no colours in app/ui/colour_scale.h")
endif()
set(_known_values "")
set(_hues "")
foreach(d ${_decls})
  string(REGEX MATCH "(k[A-Za-z0-9]+) = 0x([0-9A-Fa-f]+)" _ "${d}")
  string(TOUPPER "${CMAKE_MATCH_2}" v)
  set(SCALE_${v} ${CMAKE_MATCH_1})
  set(SCALE_VALUE_${CMAKE_MATCH_1} ${v})
  list(APPEND _known_values ${v})
  if(CMAKE_MATCH_1 MATCHES "^k([A-Za-z]+)[0-9]+$")
    list(APPEND _hues ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES _hues)
list(JOIN _hues "|" _hues)

# A token is written as a number, as a scale colour (kX = scale::kY) or as
# the scale's own name (using scale::kY).
file(READ ${SOURCE_DIR}/app/ui/theme_tokens.h _tokens)
string(REGEX MATCHALL "constexpr QRgb k[A-Za-z0-9]+ = [A-Za-z0-9_:]+;|using [a-z:]*scale::k[A-Za-z0-9]+;" _decls
       "${_tokens}")
set(_count 0)
foreach(d ${_decls})
  if(d MATCHES "(k[A-Za-z0-9]+) = 0x([0-9A-Fa-f]+)")
    set(name ${CMAKE_MATCH_1})
    string(TOUPPER "${CMAKE_MATCH_2}" v)
  elseif(d MATCHES "(k[A-Za-z0-9]+) = [a-z:]*scale::(k[A-Za-z0-9]+)")
    set(name ${CMAKE_MATCH_1})
    set(v "${SCALE_VALUE_${CMAKE_MATCH_2}}")
  elseif(d MATCHES "scale::(k[A-Za-z0-9]+)")
    set(name ${CMAKE_MATCH_1})
    set(v "${SCALE_VALUE_${CMAKE_MATCH_1}}")
  else()
    continue()
  endif()
  if(NOT v)
    message(FATAL_ERROR "app/ui/theme_tokens.h: ${d} names no colour of the scale")
  endif()
  set(TOKEN_${v} ${name})
  list(APPEND _known_values ${v})
  math(EXPR _count "${_count} + 1")
endforeach()
if(_count EQUAL 0)
  message(FATAL_ERROR "no colour tokens in app/ui/theme_tokens.h")
endif()
list(REMOVE_DUPLICATES _known_values)

# One channel written as 0xNN or decimal, as two upper-case hex digits.
function(channel_hex text out)
  string(STRIP "${text}" text)
  math(EXPR n "${text}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${n}" 2 -1 n)
  string(TOUPPER "${n}" n)
  string(LENGTH "${n}" len)
  if(len EQUAL 1)
    set(n "0${n}")
  endif()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# The ARGB values (upper case) of the colour literals in one line of text
# (already upper case).
function(colours_in text out)
  set(found "")
  string(REGEX MATCHALL "(^|[^0-9A-Z_])0X[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]([^0-9A-Z_]|$)"
         hits "${text}")
  foreach(h ${hits})
    string(REGEX MATCH "0X([0-9A-F]+)" _ "${h}")
    list(APPEND found ${CMAKE_MATCH_1})
  endforeach()
  string(REGEX MATCHALL "#[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]([0-9A-F][0-9A-F])?([^0-9A-Z_]|$)" hits
         "${text}")
  foreach(h ${hits})
    string(REGEX MATCH "#([0-9A-F]+)" _ "${h}")
    set(v ${CMAKE_MATCH_1})
    string(LENGTH "${v}" len)
    if(len EQUAL 6)
      set(v "FF${v}")
    endif()
    list(APPEND found ${v})
  endforeach()
  # Six hex digits: QColor's opaque 0xRRGGBB, marked "~": a number of six
  # digits is taken for a colour only when it is a token's or the scale's.
  string(REGEX MATCHALL "(^|[^0-9A-Z_])0X[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]([^0-9A-Z_]|$)" hits "${text}")
  foreach(h ${hits})
    string(REGEX MATCH "0X([0-9A-F]+)" _ "${h}")
    list(APPEND found "~FF${CMAKE_MATCH_1}")
  endforeach()
  # QColor(r, g, b[, a]) and QColor name(r, g, b[, a]).
  set(ch "(0X[0-9A-F]+|[0-9]+)")
  set(ctor "QCOLOR( +[A-Z_][A-Z0-9_]*)? *\\( *${ch} *, *${ch} *, *${ch} *(, *${ch} *)?\\)")
  string(REGEX MATCHALL "${ctor}" hits "${text}")
  foreach(h ${hits})
    string(REGEX MATCH "${ctor}" _ "${h}")
    set(r ${CMAKE_MATCH_2})
    set(g ${CMAKE_MATCH_3})
    set(b ${CMAKE_MATCH_4})
    set(a 255)
    if(NOT "${CMAKE_MATCH_6}" STREQUAL "")
      set(a ${CMAKE_MATCH_6})
    endif()
    channel_hex(${a} a)
    channel_hex(${r} r)
    channel_hex(${g} g)
    channel_hex(${b} b)
    list(APPEND found "${a}${r}${g}${b}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(_faults "")
file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR}/app ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp)
foreach(f ${_files})
  if(f STREQUAL "ui/theme_tokens.h" OR f STREQUAL "ui/colour_scale.h")
    continue()
  endif()
  set(palette FALSE)
  if(f MATCHES "_palette\\.h$")
    set(palette TRUE)
  endif()
  file(READ ${SOURCE_DIR}/app/${f} whole)
  if(palette)
    # The names of its entries (case matters here).
    string(REGEX REPLACE "[][;\\]" " " named "${whole}")
    string(REPLACE "\n" ";" named "${named}")
    set(n 0)
    foreach(line IN LISTS named)
      math(EXPR n "${n} + 1")
      set(name "")
      if(line MATCHES "QRgb +(k[A-Za-z0-9]+) *=")
        set(name ${CMAKE_MATCH_1})
      elseif(line MATCHES "QColor +(k[A-Za-z0-9]+) *[({=]")
        set(name ${CMAKE_MATCH_1})
      endif()
      if(name)
        if(DEFINED SCALE_VALUE_${name})
          list(APPEND _faults "${f}:${n}: ${name} is a name of the scale (read ui::scale::${name})")
        elseif(name MATCHES "^k[A-Za-z]*(${_hues}|Grey)[0-9]+$")
          # A step behind a prefix (kPrintGreen800) or in the other
          # spelling (kGrey300) is a step all the same.
          set(hue ${CMAKE_MATCH_1})
          if(hue STREQUAL "Grey")
            set(hue Gray)
          endif()
          list(APPEND _faults "${f}:${n}: ${name} is named as a step of the scale's ${hue} (name its role)")
        endif()
      endif()
    endforeach()
  endif()
  string(TOUPPER "${whole}" whole)
  # Only files that may hold a literal are read line by line: an opaque
  # 0xFF......, a style sheet's #......, a QColor of channels, or a known
  # colour's digits.
  set(suspect FALSE)
  if(whole MATCHES "0XFF[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]|#[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]"
     OR whole MATCHES "QCOLOR[ A-Z0-9_]*\\( *(0X[0-9A-F]+|[0-9]+) *,")
    set(suspect TRUE)
  else()
    foreach(v ${_known_values})
      string(SUBSTRING "${v}" 2 -1 rgb)
      if(whole MATCHES "${rgb}")
        set(suspect TRUE)
        break()
      endif()
    endforeach()
  endif()
  if(NOT suspect)
    continue()
  endif()
  # One list entry per line: the characters a CMake list treats specially
  # (";", "[", "]", "\\") are replaced first; none is part of a literal.
  string(REGEX REPLACE "[][;\\]" " " whole "${whole}")
  string(REPLACE "\n" ";" lines "${whole}")
  set(n 0)
  foreach(up IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(NOT up MATCHES "0X|#|QCOLOR")
      continue()
    endif()
    colours_in("${up}" values)
    foreach(v ${values})
      set(weak FALSE)
      if(v MATCHES "^~(.*)")
        set(v ${CMAKE_MATCH_1})
        set(weak TRUE)
      endif()
      if(DEFINED TOKEN_${v})
        list(APPEND _faults "${f}:${n}: 0x${v} is ui::colors::${TOKEN_${v}}")
      elseif(palette AND DEFINED SCALE_${v})
        list(APPEND _faults "${f}:${n}: 0x${v} is ui::scale::${SCALE_${v}}")
      elseif(NOT palette AND v MATCHES "^FF" AND (NOT weak OR DEFINED SCALE_${v}))
        list(APPEND _faults "${f}:${n}: opaque 0x${v} outside a palette header")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " text)
  message(FATAL_ERROR "colours against the colour rules (write the token, the scale colour, or a role in the "
                      "folder's palette):\n  ${text}")
endif()
list(LENGTH _files n)
message(STATUS "the colours of ${n} files keep to the tokens, the scale and the palettes")
