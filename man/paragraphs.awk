# Tidies the paragraph macros of scdoc's output. scdoc writes .P at every blank line of the
# source, so one lands right after each heading, one right before the next heading and one at
# the end of every indented block (before its .RE): mandoc reports each as a paragraph macro it
# skips. Those next to a heading space nothing and are dropped; one that ends an indented block
# is moved below the .RE, where it still spaces the next item, and dropped there too when a
# heading or the end of the page follows.
/^\.P$/ {
  if (last !~ /^\.(TH|SH|SS)( |$)/) pending = 1
  next
}
/^\.RE$/ { print; next }
/^\.(SH|SS)( |$)/ { pending = 0 }
{
  if (pending) print ".P"
  pending = 0
  print
  last = $0
}
