% finish_checks(failures, what): fails the test with every failure listed, or
% says that the checks of `what` passed.
function finish_checks(failures, what)
  if ~isempty(failures)
    error('%s checks failed:\n  %s', what, strjoin(failures, '\n  '));
  end
  printf('%s passed\n', what);
end
