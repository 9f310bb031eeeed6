# The conversion facetup makes, written as fast as awk allows: the yardstick
# the converter's speed is measured against.
#
#   LC_ALL=C mawk -f bench/facetup.awk scene.pov > scene.raw
#
# The scene is cut into fields at commas, carriage returns and line feeds (a
# CR LF pair ends one field). A field is looked at only when `index` finds the
# object marker or "triangle {" in its line, or when it is a vertex field. A
# marker field gives one line: the field without its leading blanks and tabs
# and its trailing blanks, from byte 36 on, upper-cased, leading blanks
# removed, every blank made "_". A "triangle {" field and the next two fields
# give one line of three vertex texts, each the bytes between the field's
# first "<" and first ">" (from the field's first byte that is not a blank or
# a tab when it has no "<") followed by four blanks. Lines end in CR LF.
#
# An ordinary triangle line (the opener and its two other vertices as the
# three fields of one line, each vertex well formed) is written by one
# printf; every other line with something to do goes field by field.
#
# What it leaves out: quoted fields, NUL and Ctrl-Z bytes, fields longer than
# facetup takes, a scene ending in blanks with no line end, and the screen.
# Its exit status tells the two faults facetup reports: 62 when the scene ends
# inside a triangle, 5 when a vertex has no usable ">".

BEGIN {
  FS = ","
  marker = "//  **  Name of Morrowdraft object:"
  opener = "triangle {"
}

{
  if (!vertices_due && !index($0, marker)) {
    if (!index($0, opener)) next
    if (NF == 3 && index($1, opener)) {
      lt1 = index($1, "<"); gt1 = index($1, ">")
      lt2 = index($2, "<"); gt2 = index($2, ">")
      lt3 = index($3, "<"); gt3 = index($3, ">")
      cr = index($0, "\r")
      if (lt1 && gt1 > lt1 && lt2 && gt2 > lt2 && lt3 && gt3 > lt3 && (!cr || cr == length($0))) {
        printf "%s    %s    %s    \r\n", substr($1, lt1 + 1, gt1 - lt1 - 1),
          substr($2, lt2 + 1, gt2 - lt2 - 1), substr($3, lt3 + 1, gt3 - lt3 - 1)
        next
      }
    }
  }
  # A line's last carriage return is its line end; any other one ends a field.
  cr = index($0, "\r")
  if (cr && cr < length($0)) {
    count = split(substr($0, 1, length($0) - (substr($0, length($0)) == "\r")), fields, /[,\r]/)
    for (i = 1; i <= count; i++) take(fields[i])
  } else if (NF) {
    for (i = 1; i <= NF; i++) take($i)
  } else {
    take("")
  }
}

# One field, which may still end in its line's carriage return.
function take(field) {
  if (vertices_due) {
    vertex(field)
    if (--vertices_due == 0) printf "\r\n"
  } else if (index(field, marker)) {
    sub(/\r$/, "", field)
    sub(/^[ \t]+/, "", field)
    sub(/ +$/, "", field)
    field = toupper(substr(field, 36))
    sub(/^ +/, "", field)
    gsub(/ /, "_", field)
    printf "%s\r\n", field
  } else if (index(field, opener)) {
    vertex(field)
    vertices_due = 2
  }
}

function vertex(field,    lt, gt) {
  lt = index(field, "<")
  gt = index(field, ">")
  if (lt && gt > lt) {
    printf "%s    ", substr(field, lt + 1, gt - lt - 1)
  } else if (!lt && gt) {
    field = substr(field, 1, gt - 1)
    sub(/^[ \t]+/, "", field)
    printf "%s    ", field
  } else {
    fail(5, "Illegal function call")
  }
}

function fail(status, message) {
  print message > "/dev/stderr"
  failed = status
  exit status
}

END {
  if (failed) exit failed
  if (vertices_due) fail(62, "Input past end of file")
}
