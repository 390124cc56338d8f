# Checks that includes run one way: each folder includes only itself and the folders below
# it; helpers of the tests (a folder named testing) are included only by tests, and what they
# include must be below the test that includes them, or among the writers a fixture helper
# (FIXTURES) is named with. Neither converter includes the other, and the application
# includes neither.
#   cmake -DROOT=<source folder> -P tools/check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# A folder and the folders directly below it. data/ holds the
# generators and the model of the sessions they write, which the build's proof of those
# sessions reads. tests/readback runs both converters as programs and includes neither.
# sorvant/files/av is the module of FFmpeg's libraries that sorvant/files loads at run time,
# and includes only the interface it fills.
set(LAYERS
  "common:"
  "common/testing:common"
  "container:common"
  "container/testing:container"
  "data:container"
  "sorvant/files:container"
  "sorvant/files/av:sorvant/files"
  "sorvant/session:sorvant/files,data"
  "sorvant/playback:sorvant/session"
  "sorvant/writers/clips:sorvant/playback"
  "sorvant/writers/tracks:sorvant/writers/clips"
  "sorvant/writers/mix:sorvant/writers/routing"
  "sorvant/writers/routing:sorvant/writers/tracks"
  "sorvant/writers/timeline:sorvant/writers/tracks"
  "sorvant/writers/midi:sorvant/writers/tracks"
  "sorvant/writers/video:sorvant/writers/mix,sorvant/writers/routing,sorvant/writers/timeline,sorvant/writers/midi"
  "sorvant/plugins/identity:sorvant/session"
  "sorvant/plugins:sorvant/writers/video,sorvant/plugins/identity"
  "sorvant/plugins/makers:sorvant/plugins"
  "sorvant/devtools:sorvant/plugins/makers"
  "sorvant/project:sorvant/plugins/makers"
  "sorvant/pipeline:sorvant/project"
  "sorvant/report:sorvant/pipeline"
  "sorvant/front:sorvant/report"
  "sorvant/testing:sorvant/front"
  "harlune/session:container"
  "harlune/plugins:harlune/session"
  "harlune/stages:harlune/plugins"
  "harlune/rpp:harlune/stages"
  "harlune/front:harlune/rpp"
  "harlune/testing:harlune/front"
  "app/platform:common"
  "app/state:app/platform"
  "app/library:app/state"
  "app/runner:app/library"
  "app/backend/settings:app/runner"
  "app/backend/history:app/backend/settings"
  "app/backend/library:app/backend/history"
  "app/backend/queue:app/backend/library"
  "app/backend/runner:app/backend/queue"
  "app/backend:app/backend/runner"
  "app/shell:app/backend"
  "app/qml:app/shell"
  "app/testing:app/qml"
  "tests/readback:common")

# A test builds the session it writes into with the writers above it: these helpers of the
# tests, and no other file, may include the writer folders named after them.
set(FIXTURES
  "sorvant/testing/tracks_testing.hpp:sorvant/writers/tracks,sorvant/writers/midi"
  "sorvant/testing/clips_testing.hpp:sorvant/writers/mix")
foreach(entry ${FIXTURES})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 helper)
  list(GET parts 1 reach)
  string(REPLACE "," ";" reach "${reach}")
  string(MAKE_C_IDENTIFIER "${helper}" key)
  set(fixture_${key} "${reach}")
endforeach()

foreach(entry ${LAYERS})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 folder)
  string(REPLACE "/" "_" key "${folder}")
  list(LENGTH parts n)
  set(below_${key} "")
  if(n GREATER 1)
    list(GET parts 1 below)
    string(REPLACE "," ";" below "${below}")
    set(below_${key} "${below}")
  endif()
  list(APPEND FOLDERS ${folder})
endforeach()

# allowed_<key>: the folder and everything below it.
foreach(folder ${FOLDERS})
  string(REPLACE "/" "_" key "${folder}")
  set(seen ${folder})
  set(todo ${folder})
  while(todo)
    list(POP_FRONT todo f)
    string(REPLACE "/" "_" k "${f}")
    foreach(b ${below_${k}})
      if(NOT b IN_LIST seen)
        list(APPEND seen ${b})
        list(APPEND todo ${b})
      endif()
    endforeach()
  endwhile()
  set(allowed_${key} ${seen})
endforeach()

set(faults 0)

# The folder of a source: its directory without a last bin or tools part.
function(folder_of path out)
  get_filename_component(dir "${path}" DIRECTORY)
  string(REGEX REPLACE "/(bin|tools)$" "" dir "${dir}")
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# Checks the includes of file (relative to ROOT) against the folders allowed to who, and those
# a fixture helper may reach besides.
function(check_file file who allowed is_test)
  string(MAKE_C_IDENTIFIER "${file}" fkey)
  set(base ${allowed})
  list(APPEND allowed ${fixture_${fkey}})
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include \"[a-z]+/")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include \"([^\"]+)\".*" "\\1" inc "${line}")
    if(NOT EXISTS "${ROOT}/${inc}")
      continue()
    endif()
    folder_of("${inc}" to)
    if(to MATCHES "/testing$")
      if(NOT is_test)
        message(SEND_ERROR "${who}: a shipped source includes the test helper ${inc}")
        math(EXPR f "${faults} + 1")
        set(faults ${f} PARENT_SCOPE)
      endif()
      check_file("${inc}" "${who} (through ${inc})" "${base}" TRUE)
      set(faults ${faults} PARENT_SCOPE)
    elseif(NOT to IN_LIST allowed)
      message(SEND_ERROR "${who}: includes ${inc}, which is not below it")
      math(EXPR f "${faults} + 1")
      set(faults ${f} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}"
  "${ROOT}/common/*.?pp" "${ROOT}/container/*.?pp" "${ROOT}/data/*.?pp"
  "${ROOT}/sorvant/*.?pp" "${ROOT}/harlune/*.?pp" "${ROOT}/app/*.?pp"
  "${ROOT}/tests/*.?pp")
list(LENGTH sources nsources)
foreach(src ${sources})
  folder_of("${src}" folder)
  if(folder MATCHES "/testing$")
    continue()  # checked where a test includes it
  endif()
  if(NOT folder IN_LIST FOLDERS)
    message(SEND_ERROR "${src}: its folder ${folder} has no place in the layers")
    continue()
  endif()
  string(REPLACE "/" "_" key "${folder}")
  set(is_test FALSE)
  if(src MATCHES "_(test|bench)\\.cpp$")
    set(is_test TRUE)
  endif()
  check_file("${src}" "${src}" "${allowed_${key}}" ${is_test})
endforeach()
message(STATUS "${nsources} sources checked")
