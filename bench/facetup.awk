# The conversion facetup makes, as a user would write it quickly in awk:
# the yardstick the converter's speed is measured against.
#
#   LC_ALL=C mawk -f bench/facetup.awk scene.pov > scene.raw
#
# The scene is cut into fields at commas and carriage returns (a CR LF pair
# ends one field); line feeds are dropped; each field loses its leading
# blanks and tabs and its trailing blanks. A field holding the object marker
# gives one line: the text from byte 36 on, upper-cased, leading blanks
# removed, every blank made "_". A field holding "triangle {" and the next
# two fields give one line of three vertex texts, each the bytes between the
# field's first "<" and first ">" followed by four blanks. Lines end in CR LF.
#
# What it leaves out: quoted fields, NUL and Ctrl-Z bytes, and the screen.
# Its exit status tells the two faults facetup reports: 62 when the scene ends
# inside a triangle, 5 when a vertex has no usable ">".

BEGIN {
  RS = "\r\n|[\r,]"
  marker = "//  **  Name of Morrowdraft object:"
}

function field(text) {
  gsub(/\n/, "", text)
  sub(/^[ \t]+/, "", text)
  sub(/ +$/, "", text)
  return text
}

function vertex(text,    start, stop) {
  start = index(text, "<") + 1
  stop = index(text, ">")
  if (stop < start) {
    print "Illegal function call" > "/dev/stderr"
    exit 5
  }
  printf "%s    ", substr(text, start, stop - start)
}

{
  current = field($0)
  if (index(current, marker) > 0) {
    name = toupper(substr(current, 36))
    sub(/^ +/, "", name)
    gsub(/ /, "_", name)
    printf "%s\r\n", name
  } else if (index(current, "triangle {") > 0) {
    vertex(current)
    for (n = 2; n <= 3; n++) {
      if ((getline next_record) <= 0) {
        print "Input past end of file" > "/dev/stderr"
        exit 62
      }
      vertex(field(next_record))
    }
    printf "\r\n"
  }
}
