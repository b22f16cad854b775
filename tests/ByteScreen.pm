# Enough of a terminal for what the ANSI writer sends, played from a byte
# log (tmux pipe-pane) onto an 80x25 grid: cursor position and forward,
# clear, the alternate screen entered and left (the normal one comes back as
# it was), colours and modes taken and dropped, UTF-8 text. Bytes may come in
# pieces cut anywhere: a sequence or a character cut off waits for the rest.
package ByteScreen;
use strict;
use warnings;
use Encode qw(decode FB_QUIET);

sub new {
  my $self = {bytes => '', text => '', row => 0, col => 0};
  bless $self, shift;
  $self->clear;
  return $self;
}

sub clear { $_[0]{grid} = [map { [(' ') x 80] } 1 .. 25]; }

# Plays more bytes.
sub feed {
  my ($self, $bytes) = @_;
  $self->{bytes} .= $bytes;
  $self->{text} .= decode('UTF-8', $self->{bytes}, FB_QUIET);  # leaves a cut-off character
  my $text = \$self->{text};
  pos($$text) = 0;
  my $grid = $self->{grid};
  while (pos($$text) < length $$text) {
    my $at = pos($$text);
    if ($$text =~ /\G\e\[([0-9;?>< ]*)([\@-~])/gc) {
      my ($p, $f) = ($1, $2);
      if ($f eq 'H') {
        my ($r, $c) = split /;/, $p;
        ($self->{row}, $self->{col}) = (($r || 1) - 1, ($c || 1) - 1);
      } elsif ($f eq 'C') {
        $self->{col} += $p || 1;
      } elsif ($f eq 'J' && $p eq '2') {
        $self->clear;
        $grid = $self->{grid};
      } elsif ($p eq '?1049' && $f eq 'h') {
        $self->{normal} = $grid;
        $self->clear;
        $grid = $self->{grid};
      } elsif ($p eq '?1049' && $f eq 'l' && $self->{normal}) {
        $grid = $self->{grid} = delete $self->{normal};
      }
    } elsif ($$text =~ /\G\e\][^\a\e]*(?:\a|\e\\)/gc) {
    } elsif ($$text =~ /\G\e(?:\[[0-9;?>< ]*|\][^\a\e]*)?\z/gc) {
      pos($$text) = $at;  # a sequence cut off: the rest is still to come
      last;
    } elsif ($$text =~ /\G\e./gcs) {
    } elsif ($$text =~ /\G\r/gc) {
      $self->{col} = 0;
    } elsif ($$text =~ /\G\n/gc) {
      $self->{row}++ if $self->{row} < 24;
    } elsif ($$text =~ /\G[\x00-\x1f]/gc) {
    } elsif ($$text =~ /\G(.)/gcs) {
      $grid->[$self->{row}][$self->{col}] = $1 if $self->{row} < 25 && $self->{col} < 80;
      $self->{col}++;
    }
  }
  $$text = substr($$text, pos($$text) // length $$text);
}

# The grid as 25 lines of text.
sub lines { return map { join('', @$_) } @{$_[0]{grid}}; }
sub shows {
  my ($self, $what) = @_;
  return scalar grep { index($_, $what) >= 0 } $self->lines;
}

1;
