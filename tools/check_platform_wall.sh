#!/usr/bin/env bash
# The platform wall: only src/platform may include OS, SDL, font or conversion headers, or call
# fopen, getenv, chdir, system or popen. Everything else reaches the system through
# platform/platform.h. Comments and string literals are not code and are not checked.
set -u
cd "$(dirname "$0")/.."

headers='SDL|ft2build|freetype|fontconfig|iconv\.h|dlfcn\.h|unistd\.h|fcntl\.h|windows\.h|sys/|pthread\.h|dirent\.h|signal\.h|pwd\.h|grp\.h|poll\.h|termios\.h|spawn\.h|sched\.h|link\.h|imgui|X11/|wayland-'
calls='fopen|freopen|getenv|secure_getenv|setenv|unsetenv|putenv|chdir|fchdir|system|popen|dlopen|dlsym|fork|execl|execlp|execv|execvp|execve'

files=$(find src -path src/platform -prune -o \( -name '*.h' -o -name '*.cpp' \) -type f -print | sort)
[ -z "$files" ] && { echo "platform wall: ok"; exit 0; }

# Prints FILE:LINE:CODE for every line, with comments and string and character literals blanked
# (newlines kept, so line numbers stay right).
strip_code() {
  perl -0777 -ne '
    my $f = $ARGV;
    s{("(?:[^"\\\n]|\\.)*")|(\x27(?:[^\x27\\\n]|\\.)*\x27)|(/\*.*?\*/)|(//[^\n]*)}{
      defined $3 ? do { my $c = $3; $c =~ tr/\n//cd; $c } : defined $4 ? "" : q("")
    }gse;
    my $n = 0;
    print "$f:", ++$n, ":$_\n" for split /\n/, $_, -1;
  ' "$@"
}

bad=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($headers)" $files || true)
called=$(strip_code $files | grep -E "(^|[^[:alnum:]_.>])(std::|::)?($calls)[[:space:]]*\(" || true)
if [ -n "$bad$called" ]; then
  echo "platform wall broken (use platform/platform.h):"
  [ -n "$bad" ] && echo "$bad"
  [ -n "$called" ] && echo "$called"
  exit 1
fi
echo "platform wall: ok"
