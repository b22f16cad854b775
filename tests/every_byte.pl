#!/usr/bin/perl
# The catalogue of every byte, and what the programs must show of it.
#
#   tests/every_byte.pl catalogue DIR   writes DIR/VX7-FILE.DTA, DIR/VX7-FILE.DT2,
#                                       DIR/VIEW.TXT and the guide DIR/VX7.DOC
#                                       (the same text)
#   tests/every_byte.pl expect WHAT DIR the lines WHAT shows of them (UTF-8),
#                                       for WHAT in find, read5, read6, cat,
#                                       sort, shell, view, guide
#   tests/every_byte.pl check LOG       the bytes a program sent to its
#                                       terminal (between the lines VX-BEGIN
#                                       and VX-END of the log) hold no
#                                       control byte of their own
#
# The records are laid out by hand from the record layout (82 bytes: file
# name 12, disk name 8, category 10, description 36, date 8, size 6, CR LF).
# Each field of the records of the disk BYTES takes the bytes 0-255 in turn,
# so that every byte stands in every field (in the part of it that each
# listing shows); the records of the second group do the same in the disk
# name; two records spell real escape sequences. The glyphs expected for
# the bytes are those of the PC's character set: 32-126 as ASCII, 128-255
# as iconv's CP437 gives them, 1-31 and 127 from the table below (the PC's
# pictures of those codes), and 0 as a blank.
use strict;
use warnings;

my @low = (
  0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
  0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
  0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
  0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC);

my @glyph;  # byte -> the character (Perl string of one code point)
sub glyphs {
  return if @glyph;
  $glyph[$_] = chr($low[$_]) for 0 .. 31;
  $glyph[$_] = chr($_) for 32 .. 126;
  $glyph[127] = chr(0x2302);
  my $high = join('', map { chr } 128 .. 255);
  open(my $fh, '-|', 'sh', '-c', "printf '%s' \"\$0\" | iconv -f CP437 -t UTF-8", $high)
    or die "iconv: $!\n";
  binmode($fh, ':encoding(UTF-8)');
  my $text = do { local $/; <$fh> };
  close($fh) or die "iconv failed\n";
  length($text) == 128 or die "iconv gave " . length($text) . " characters for 128 bytes\n";
  $glyph[128 + $_] = substr($text, $_, 1) for 0 .. 127;
}
sub shown { glyphs(); return join('', map { $glyph[ord] } split //, $_[0]); }

# ---- The catalogue -----------------------------------------------------------

sub run_of {  # length, start: bytes start, start+1, ... (mod 256)
  my ($n, $start) = @_;
  return join('', map { chr(($start + $_) % 256) } 0 .. $n - 1);
}
sub pad { my ($t, $n) = @_; return substr($t . (' ' x $n), 0, $n); }
sub record {  # name disk category description date size
  my @w = (12, 8, 10, 36, 8, 6);
  my $r = join('', map { pad($_[$_], $w[$_]) } 0 .. 5) . "\r\n";
  length($r) == 82 or die "a record of " . length($r) . " bytes\n";
  return $r;
}

# The escape sequences of a terminal, as record bytes: window titles (OSC 0
# and 2, ended by BEL and by ST, the 8-bit OSC and CSI), clear screen, full
# reset, cursor moves, colours, line ends and back spaces.
my @escapes = (
  "E\e]0;owned\a\x9b",
  "BYTES",
  "\e[2J\ec\e[H\a",
  "\e]0;title\a\e[2J\ec\e]2;x\e\\\x9d0;t\a\r\n\b\e[31m\e7",
  "\e[31m\e7\x85",
  "\r\n\b\t\f\x7f");
my @escapes2 = ("B99     .DAT", "\e[2J\ec\a\x9b", "Bytes", "\e[1;1H\e[K", "01/01/85", "     1");

sub records {
  my @r;
  push @r, record("BYTES", "BYTES", "Vol. Name", "", "", "");
  # Group 1: the disk BYTES; every byte in the file name (after a letter:
  # the first byte tells the kind of record), category, description (the
  # part every listing shows, then the rest), date and size.
  for my $k (0 .. 42) {
    push @r, record(chr(65 + $k % 26) . run_of(11, $k * 11), "BYTES",
      run_of(10, $k * 10 + 7), run_of(25, $k * 25 + 13) . run_of(11, $k * 11 + 100),
      run_of(8, $k * 8 + 3), run_of(6, $k * 6 + 5));
  }
  push @r, record("VIEW    .TXT", "BYTES", "Text", "Every byte", "03/05/85", "   300");
  # Group 2: every byte in the disk name, one record a disk.
  for my $k (0 .. 31) {
    push @r, record(sprintf('B%02d     .DAT', $k), run_of(8, $k * 8 + 1), "Bytes", "", "01/01/85", "     1");
  }
  push @r, record(@escapes2);
  # Last, so that VX7-FIND's last page (which stays on the terminal) has it.
  push @r, record(@escapes);
  return @r;
}

# The disk lines of the index: the disk BYTES and every disk of the second
# group whose name a line of text can hold (not CR, LF or character 26).
sub index_lines {
  my @r = records();
  my (%first, %last, @order);
  for my $n (1 .. @r) {
    my $disk = substr($r[$n - 1], 12, 8);
    push @order, $disk unless exists $first{$disk};
    $first{$disk} //= $n;
    $last{$disk} = $n;
  }
  my @lines;
  for my $disk (@order) {
    next if $disk =~ /[\r\n\x1a]/;
    push @lines, sprintf('%s Double-Sided 9-sect 350K free%5d%5d', $disk, $first{$disk}, $last{$disk});
    length($lines[-1]) == 48 or die "a disk line of " . length($lines[-1]) . " characters\n";
  }
  return @lines;
}

sub view_lines {  # VIEW.TXT: every byte but the line ends, 32 a line, 26 last
  my @bytes = grep { $_ != 10 && $_ != 13 && $_ != 26 } 0 .. 255;
  push @bytes, 26;
  my @lines;
  push @lines, join('', map { chr } splice(@bytes, 0, 32)) while @bytes;
  return @lines;
}

# Every byte stands in every field: in the file name after its first
# byte, the disk name, the category, the first 25 bytes of the description
# (all that VX7-FIND shows of it), the date and the size.
sub check_every_byte {
  my @r = @_;
  for my $f ([1, 11, 'file name'], [12, 8, 'disk name'], [20, 10, 'category'],
    [30, 25, 'description'], [66, 8, 'date'], [74, 6, 'size']) {
    my %seen;
    $seen{$_} = 1 for map { split //, substr($_, $f->[0], $f->[1]) } @r;
    keys(%seen) == 256 or die "the $f->[2] field holds " . keys(%seen) . " of the 256 bytes\n";
  }
}

sub write_catalogue {
  my ($dir) = @_;
  my @r = records();
  check_every_byte(@r);
  open(my $d, '>:raw', "$dir/VX7-FILE.DTA") or die "$dir: $!\n";
  print $d @r, "\\\x1a" . (' ' x 78) . "\r\n";
  close($d);
  my @lines = index_lines();
  open(my $x, '>:raw', "$dir/VX7-FILE.DT2") or die "$dir: $!\n";
  print $x scalar(@lines), "\r\n", scalar(@r), "\r\n";
  print $x "\"$_\"\r\n" for @lines;
  close($x);
  for my $name ('VIEW.TXT', 'VX7.DOC') {
    open(my $v, '>:raw', "$dir/$name") or die "$dir: $!\n";
    print $v map { "$_\r\n" } view_lines();
    close($v);
  }
}

# ---- What each listing shows ---------------------------------------------------

sub fields {
  my ($r) = @_;
  return (substr($r, 0, 12), substr($r, 12, 8), substr($r, 20, 10), substr($r, 30, 36),
    substr($r, 66, 8), substr($r, 74, 6));
}
sub trimmed { my ($t) = @_; $t =~ s/[ \0]+$//; return $t; }

sub expect {
  my ($what, $dir) = @_;
  open(my $d, '<:raw', "$dir/VX7-FILE.DTA") or die "$dir: $!\n";
  my $bytes = do { local $/; <$d> };
  my @r = map { substr($bytes, 82 * $_, 82) } 0 .. int(length($bytes) / 82) - 1;
  pop @r;  # the end marker
  my @out;
  if ($what eq 'find') {  # every record, each as its entry line
    for (@r) {
      my ($name, $disk, $cat, $desc, $date, $size) = fields($_);
      push @out, shown("$disk $name  $size  $date  $cat " . substr($desc, 0, 25));
    }
  } elsif ($what eq 'read5') {  # the records of the disk BYTES
    for (grep { substr($_, 12, 8) eq 'BYTES   ' } @r) {
      my ($name, $disk, $cat, $desc, $date, $size) = fields($_);
      push @out, shown("$name  $cat  $desc  $date  $size");
    }
  } elsif ($what eq 'read6') {  # the disk texts, sorted
    push @out, shown(substr($_, 0, 38)) for sort { $a cmp $b } index_lines();
  } elsif ($what eq 'cat') {  # the record line of every record
    for (@r) {
      my ($name, $disk, $cat, $desc, $date, $size) = fields($_);
      push @out, shown("$name  $disk $size  $cat  $desc");
    }
  } elsif ($what eq 'sort') {  # the line of each record in a narrow report
    for (@r) {
      my ($name, $disk, $cat, $desc, $date, $size) = fields($_);
      push @out, shown("$name  $date  $size  $disk  $cat  " . substr($desc, 0, 25));
    }
  } elsif ($what eq 'shell') {  # volarix find --any: disk, name, -, -, category, description
    for (@r) {
      my ($name, $disk, $cat, $desc) = fields($_);
      next unless $disk eq 'BYTES   ' || $cat eq 'Bytes     ';
      my $kind = $cat eq 'Vol. Name ' ? 'volume' : substr($name, 8, 1) ne '.' ? 'subdirectory' : 'file';
      my $base = trimmed(substr($name, 0, 8));
      my $ext = trimmed(substr($name, $kind eq 'file' ? 9 : 8, 3));
      my $shown_name = $kind eq 'volume' ? trimmed(substr($name, 0, 11)) : $ext eq '' ? $base : "$base.$ext";
      push @out, [shown(trimmed($disk)), shown($shown_name), shown(trimmed($cat)), shown(trimmed($desc)), $_];
    }
    # Columns as the command lays them out, in characters.
    @out = map {
      my ($disk, $name, $cat, $desc, $r) = @$_;
      my (undef, undef, undef, undef, $date, $size) = fields($r);
      my $sz = $size =~ /^ *([0-9]+)$/ ? $1 + 0 : '';
      my $dt = $date =~ m{^(\d\d)/(\d\d)/(\d\d)$} && $1 >= 1 && $1 <= 12 && $2 >= 1 && $2 <= 31
        ? ($3 >= 80 ? 1900 + $3 : 2000 + $3) . "-$1-$2" : '';
      my $line = cpad($disk, 8) . '  ' . cpad($name, 12) . '  ' . (' ' x (7 - length $sz)) . $sz .
        '  ' . cpad($dt, 10) . '  ' . cpad($cat, 10) . '  ' . $desc;
      $line =~ s/ +$//;
      $line;
    } @out;
  } elsif ($what eq 'view') {  # VIEW.TXT as the viewer prints it
    for (view_lines()) {
      my $line = '';
      for my $c (split //) {
        last if $c eq "\x1a";
        if ($c eq "\t") {
          do { $line .= ' ' } while length($line) % 8;
        } elsif ($c ne "\a") {
          $line .= $c eq "\f" ? ' ' : $c;
        }
      }
      push @out, shown($line);
    }
  } elsif ($what eq 'guide') {  # VIEW.TXT as VX7-START's guide: every byte its glyph
    for (view_lines()) {
      my ($line) = split /\x1a/, $_, 2;
      push @out, shown($line // '');
    }
  } else {
    die "unknown listing $what\n";
  }
  binmode(STDOUT, ':encoding(UTF-8)');
  print "$_\n" for @out;
}
sub cpad { my ($t, $n) = @_; return length($t) >= $n ? $t : $t . (' ' x ($n - length $t)); }

# ---- The bytes sent to the terminal -----------------------------------------------

# The sequences the screen layer writes: cursor moves, colours, clearing,
# the modes taken at the start and given back at the end, the cursor's
# shape. Nothing else may begin with ESC.
my $own = qr/\e\[(?:\d+;\d+H|\d*C|[\d;]*m|2J|\?(?:1049|7|2004|25)[hl]|2[23];0t|>25u|>4(?:;1)?m|<u|[013] q|\?[024]c)/;

sub check {
  my ($file) = @_;
  open(my $in, '<:raw', $file) or die "cannot read $file\n";
  my $log = do { local $/; <$in> };
  my $begin = index($log, "VX-BEGIN\r\n");
  my $end = index($log, "VX-END");
  die "the log holds no VX-BEGIN ... VX-END\n" if $begin < 0 || $end < $begin;
  my $bytes = substr($log, $begin + 10, $end - $begin - 10);
  require Encode;
  my $text = eval { Encode::decode('UTF-8', $bytes, Encode::FB_CROAK() | Encode::LEAVE_SRC()) };
  die "not UTF-8: $@" unless defined $text;
  my $screen = 0;  # on the program's own screen (alternate screen)
  pos($text) = 0;
  while (pos($text) < length $text) {
    my $at = pos($text);
    if ($text =~ /\G($own)/gc) {
      $screen = 1 if $1 eq "\e[?1049h";
      $screen = 0 if $1 eq "\e[?1049l";
    } elsif ($text =~ /\G\r\r?\n/gc) {
      # A line end of a program that writes lines (the terminal puts its CR
      # before the LF, also after a CR LF of the text's own, as CSV has);
      # none on a program's own screen.
      die "a line end on the program's own screen at character $at\n" if $screen;
    } elsif ($text =~ /\G[^\x00-\x1f\x7f-\x9f]+/gc) {
    } else {
      my $context = substr($text, $at > 20 ? $at - 20 : 0, 40);
      $context =~ s/([\x00-\x1f\x7f-\x9f])/sprintf('<%02X>', ord $1)/ge;
      binmode(STDERR, ':encoding(UTF-8)');
      die sprintf("control character %02X at character %d: %s\n", ord(substr($text, $at, 1)), $at, $context);
    }
  }
}

my $command = shift // '';
if ($command eq 'catalogue') {
  write_catalogue(@ARGV);
} elsif ($command eq 'expect') {
  expect(@ARGV);
} elsif ($command eq 'check') {
  check(@ARGV);
} else {
  die "usage: every_byte.pl catalogue DIR | expect WHAT DIR | check LOG\n";
}
