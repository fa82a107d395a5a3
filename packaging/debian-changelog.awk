# Turns CHANGELOG.md into the Debian changelog of the package: each section "## <version> (<date>)"
# becomes an entry, each item "- ..." (with its indented continuation lines) one of its changes.
#   awk -v package=ghetto-nightly -v maintainer="Name <address>" -f debian-changelog.awk CHANGELOG.md
function end_entry() {
  if (open) printf "\n -- %s  %s\n", maintainer, date
  open = 0
}
/^## / {
  end_entry()
  if (entries++) print ""
  version = $2
  day = $3
  gsub(/[()]/, "", day)
  command = "date -R -u -d " day
  command | getline date
  close(command)
  printf "%s (%s) unstable; urgency=medium\n\n", package, version
  open = 1
  next
}
open && /^- / { sub(/^- /, ""); print "  * " $0; next }
open && /^  +[^ ]/ { sub(/^ +/, ""); print "    " $0; next }
END { end_entry() }
