// Runs `work` in a task once the current render has been painted and the frame after it has begun,
// so that neither that paint nor the next frame waits for it. Answers a function that cancels it.
export function afterPaint(work: () => void): () => void {
  let timer = 0;
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      timer = window.setTimeout(work);
    });
  });
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
}
