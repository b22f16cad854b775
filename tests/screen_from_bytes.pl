#!/usr/bin/perl
# The 80x25 screen a terminal shows after the first N bytes of a byte log
# (tmux pipe-pane) of the programs, as 25 lines of text: enough of a
# terminal for what the ANSI writer sends (cursor position and forward,
# clear, colours and modes taken and dropped, UTF-8 text).
#
#   tests/screen_from_bytes.pl LOG BYTES
use strict;
use warnings;
use Encode qw(decode);

my ($file, $length) = @ARGV;
open(my $in, '<:raw', $file) or die "cannot read $file\n";
my $bytes = '';
read($in, $bytes, $length);
my $text = decode('UTF-8', $bytes);
my @grid = map { [(' ') x 80] } 1 .. 25;
my ($row, $col) = (0, 0);
pos($text) = 0;
while (pos($text) < length $text) {
  if ($text =~ /\G\e\[([0-9;?>< ]*)([\@-~])/gc) {
    my ($p, $f) = ($1, $2);
    if ($f eq 'H') {
      my ($r, $c) = split /;/, $p;
      ($row, $col) = (($r || 1) - 1, ($c || 1) - 1);
    } elsif ($f eq 'C') {
      $col += $p || 1;
    } elsif ($f eq 'J' && $p eq '2') {
      @grid = map { [(' ') x 80] } 1 .. 25;
    }
  } elsif ($text =~ /\G\e\][^\a\e]*(?:\a|\e\\)/gc || $text =~ /\G\e./gcs) {
  } elsif ($text =~ /\G\r/gc) {
    $col = 0;
  } elsif ($text =~ /\G\n/gc) {
    $row++ if $row < 24;
  } elsif ($text =~ /\G[\x00-\x1f]/gc) {
  } elsif ($text =~ /\G(.)/gcs) {
    $grid[$row][$col] = $1 if $row < 25 && $col < 80;
    $col++;
  } else {
    last;
  }
}
binmode(STDOUT, ':encoding(UTF-8)');
print join('', @$_), "\n" for @grid;
